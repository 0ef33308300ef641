// Filters (the contains filters also with 10,000 needles) and the column sort on the generated csv,
// applied through the filter engine to the loaded table as one filter-set row applies them;
// column_info_curr on a text column through handle_request. The table is loaded once; every
// iteration builds a new result table from it. Each workload also reports the peak resident memory
// of a process that loads the file and runs the workload once, relative to the file's size.
//
// The same workloads in the peers (bench/peers) run on a table they load once, outside the timing.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench_main.h"
#include "bench_memory.h"
#include "bench_table.h"
#include "filters.h"
#include "processor.h"

namespace {

// One workload: its name (also the peers' workload name) and one run of it on the loaded table,
// returning the result's row count, or nothing when it failed.
struct Workload {
  std::string name;
  std::function<std::optional<std::size_t>(const rend::Table&)> run;
};

Workload filter_workload(std::string name, std::string op, std::string column,
                         std::vector<std::string> values) {
  return {std::move(name),
          [op = std::move(op), column = std::move(column),
           values = std::move(values)](const rend::Table& table) -> std::optional<std::size_t> {
            const rend::Table result =
                rend::apply_filter(table, op, column, values, nullptr, std::nullopt, "", "");
            benchmark::DoNotOptimize(result.data.data());
            return result.row_count;
          }};
}

Workload sort_workload(std::string name, std::string column) {
  return {std::move(name),
          [column = std::move(column)](const rend::Table& table) -> std::optional<std::size_t> {
            const rend::Table result = rend::sort_rows_by_column(table, column, true);
            benchmark::DoNotOptimize(result.data.data());
            return result.row_count;
          }};
}

// column_info_curr through the request entry, on a master state made from the table (made anew
// per run; it shares the table's columns).
Workload column_info_workload(std::string name, std::string column) {
  const std::string request = R"({"column_info_curr": ")" + column + R"("})";
  return {std::move(name), [request](const rend::Table& table) -> std::optional<std::size_t> {
            std::optional<rend::MasterState> master = rend::new_master_state(table);
            const std::string reply = rend::handle_request(master, request);
            if (!reply.starts_with(R"({"status":"ok")")) return std::nullopt;
            benchmark::DoNotOptimize(reply.data());
            return table.row_count;
          }};
}

// 10,000 needles for the contains filters: "oak" (a word of the generated comments) and made-up
// ones that occur nowhere, so that every row is searched for all of them.
std::vector<std::string> many_needles() {
  std::vector<std::string> needles = {"oak"};
  for (int idx = 1; idx < 10000; ++idx) needles.push_back("qz" + std::to_string(idx) + "x");
  return needles;
}

const std::vector<Workload>& workloads() {
  static const std::vector<Workload> all = {
      filter_workload("filter_is_in", "is in", "city", {"Berlin", "Lisbon", "Oslo"}),
      filter_workload("filter_only_contains", "only contains", "comment", {"oak"}),
      filter_workload("filter_only_contains_10k", "only contains", "comment", many_needles()),
      filter_workload("filter_delete_contains_10k", "delete contains", "comment", many_needles()),
      filter_workload("filter_greater_number", "> greater than", "price", {"5000"}),
      filter_workload("filter_greater_date", "> greater than", "created", {"2010-06-30"}),
      filter_workload("filter_delete_duplicates", "delete duplicates", "code", {}),
      filter_workload("filter_char_extract", "char extract", "name", {"left:3"}),
      sort_workload("sort_number", "price"),
      sort_workload("sort_text", "name"),
      sort_workload("sort_text_distinct", "code"),
      sort_workload("sort_date", "created"),
      column_info_workload("column_info_curr", "comment"),
  };
  return all;
}

// Child action: load the file, run the named workload once.
int run_once(std::string_view name) {
  for (const Workload& workload : workloads()) {
    if (workload.name == name) return workload.run(bench::loaded_mixed_table()) ? 0 : 1;
  }
  return 2;
}

void BM_workload(benchmark::State& state, const Workload& workload) {
  const rend::Table& table = bench::loaded_mixed_table();
  std::size_t rows_out = 0;
  for (auto _ : state) {
    const auto rows = workload.run(table);
    if (!rows) {
      state.SkipWithError("the workload failed");
      return;
    }
    rows_out = *rows;
  }
  state.counters["rows/s"] = benchmark::Counter(
      static_cast<double>(table.row_count) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["rows_out"] = static_cast<double>(rows_out);
  if (const auto peak = bench::child_peak_rss("run", workload.name)) {
    const auto file_bytes =
        static_cast<double>(std::filesystem::file_size(bench::mixed_csv_path()));
    state.counters["peak_rss/file"] = static_cast<double>(*peak) / file_bytes;
    state.counters["peak_rss_MB"] = static_cast<double>(*peak) / 1e6;
  }
}

constexpr std::array<bench::NamedChildAction, 1> kChildActions = {{{"run", run_once}}};

}  // namespace

int main(int argc, char** argv) {
  bench::setup_process();
  if (const auto exit_code = bench::run_child_action(argc, argv, kChildActions)) return *exit_code;
  for (const Workload& workload : workloads()) {
    // The peers run the same workloads on the same file: tell bench/peers/run where it is.
    if (!workload.name.ends_with("_10k")) {
      benchmark::AddCustomContext("peer." + workload.name, bench::mixed_csv_path());
    }
    benchmark::RegisterBenchmark(workload.name.c_str(), BM_workload, std::cref(workload))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(2.0);
  }
  return bench::run_benchmarks(argc, argv);
}
