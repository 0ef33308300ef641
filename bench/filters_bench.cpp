// Filters and the column sort on the generated csv, applied through the filter engine to the
// loaded table as one filter-set row applies them; column_info_curr on a text column through
// handle_request. The table is loaded once; every iteration builds a new result table from it.
//
// The same workloads in the peers (bench/peers) run on a table they load once, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "bench_data.h"
#include "bench_table.h"
#include "filters.h"
#include "processor.h"

namespace {

void report_rows(benchmark::State& state, std::size_t rows_out) {
  const double rows_in = static_cast<double>(bench::loaded_mixed_table().row_count);
  state.counters["rows/s"] = benchmark::Counter(rows_in * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
  state.counters["rows_out"] = static_cast<double>(rows_out);
}

struct FilterWorkload {
  const char* name;  // also the peers' workload name
  const char* op;
  const char* column;
  std::vector<std::string> values;
};

const FilterWorkload kFilterWorkloads[] = {
    {"filter_is_in", "is in", "city", {"Berlin", "Lisbon", "Oslo"}},
    {"filter_only_contains", "only contains", "comment", {"oak"}},
    {"filter_greater_number", "> greater than", "price", {"5000"}},
    {"filter_greater_date", "> greater than", "created", {"2010-06-30"}},
    {"filter_delete_duplicates", "delete duplicates", "code", {}},
    {"filter_char_extract", "char extract", "name", {"left:3"}},
};

void BM_filter(benchmark::State& state, const FilterWorkload& workload) {
  const rend::Table& table = bench::loaded_mixed_table();
  std::size_t rows_out = 0;
  for (auto _ : state) {
    const rend::Table result = rend::apply_filter(table, workload.op, workload.column,
                                                  workload.values, nullptr, std::nullopt, "", "");
    rows_out = result.row_count;
    benchmark::DoNotOptimize(result.data.data());
  }
  report_rows(state, rows_out);
}

void BM_sort(benchmark::State& state, const char* column) {
  const rend::Table& table = bench::loaded_mixed_table();
  std::size_t rows_out = 0;
  for (auto _ : state) {
    const rend::Table result = rend::sort_rows_by_column(table, column, true);
    rows_out = result.row_count;
    benchmark::DoNotOptimize(result.data.data());
  }
  report_rows(state, rows_out);
}

void BM_column_info_curr(benchmark::State& state) {
  std::optional<rend::MasterState> master = rend::new_master_state(bench::loaded_mixed_table());
  const std::string request = R"({"column_info_curr": "comment"})";
  for (auto _ : state) {
    const std::string reply = rend::handle_request(master, request);
    if (!reply.starts_with(R"({"status":"ok")")) {
      state.SkipWithError(reply.c_str());
      return;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  report_rows(state, bench::loaded_mixed_table().row_count);
}

struct SortWorkload {
  const char* name;
  const char* column;
};
const SortWorkload kSortWorkloads[] = {{"sort_number", "price"}, {"sort_text", "name"}};

void register_benchmarks() {
  for (const FilterWorkload& workload : kFilterWorkloads) {
    benchmark::RegisterBenchmark(workload.name, BM_filter, workload)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
  }
  for (const SortWorkload& workload : kSortWorkloads) {
    benchmark::RegisterBenchmark(workload.name, BM_sort, workload.column)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
  }
  benchmark::RegisterBenchmark("column_info_curr", BM_column_info_curr)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime()
      ->MinTime(2.0);
}

}  // namespace

int main(int argc, char** argv) {
  // The peers run the same workloads on the same file: tell bench/peers/run where it is.
  for (const FilterWorkload& workload : kFilterWorkloads) {
    benchmark::AddCustomContext(std::string("peer.") + workload.name, bench::mixed_csv_path());
  }
  for (const SortWorkload& workload : kSortWorkloads) {
    benchmark::AddCustomContext(std::string("peer.") + workload.name, bench::mixed_csv_path());
  }
  benchmark::AddCustomContext("peer.column_info_curr", bench::mixed_csv_path());
  register_benchmarks();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
