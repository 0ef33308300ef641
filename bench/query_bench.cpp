// Query-builder requests on the generated csv, through handle_request as the front end sends them:
// grouping with aggregations, a distinct count over two group columns, a pivot with totals, a
// WHERE of two conditions joined by OR and an ORDER BY of two keys. The file is loaded once; each
// iteration runs the whole query over the working table and replaces the current table.
//
// The same workloads in the peers (bench/peers) run on a table they load once, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "bench_data.h"
#include "bench_main.h"
#include "bench_table.h"
#include "processor/entry.h"

namespace {

struct QueryWorkload {
  const char* name;  // also the peers' workload name
  const char* request;
};

const QueryWorkload kQueryWorkloads[] = {
    {"query_group_aggregate",
     R"({"apply_sql_builder": true, "group_by": ["city"], "result_cols": [
         {"agg": "Sum", "column": "price"}, {"agg": "Count", "column": "price"},
         {"agg": "Average", "column": "price"}]})"},
    {"query_group_distinct",
     R"({"apply_sql_builder": true, "group_by": ["city", "name"], "result_cols": [
         {"agg": "Distinct Count", "column": "code"}]})"},
    {"query_pivot_totals",
     R"({"apply_sql_builder": true, "group_by": ["name"], "pivot_columns": ["city"],
         "result_cols": [{"agg": "Sum", "column": "price"}]})"},
    {"query_where_or",
     R"({"apply_sql_builder": true, "conditions": [
         {"column": "city", "op": "=", "value": "Berlin"},
         {"column": "price", "op": ">", "value": "9000", "join": "OR"}]})"},
    {"query_order_two_keys",
     R"({"apply_sql_builder": true, "order_by": [
         {"column": "city"}, {"column": "price", "direction": "DESC"}]})"},
};

void BM_query(benchmark::State& state, const QueryWorkload& workload) {
  std::optional<rend::MasterState> master = rend::new_master_state(bench::loaded_mixed_table());
  const std::string request = workload.request;
  for (auto _ : state) {
    const std::string reply = rend::handle_request(master, request);
    if (!reply.starts_with(R"({"status":"ok")")) {
      state.SkipWithError(reply.c_str());
      return;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  const double rows_in = static_cast<double>(bench::loaded_mixed_table().row_count);
  state.counters["rows/s"] = benchmark::Counter(rows_in * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
  state.counters["rows_out"] = static_cast<double>(master->current_table.row_count);
}

}  // namespace

int main(int argc, char** argv) {
  bench::setup_process();
  for (const QueryWorkload& workload : kQueryWorkloads) {
    // The peers run the same workloads on the same file: tell bench/peers/run where it is.
    benchmark::AddCustomContext(std::string("peer.") + workload.name, bench::mixed_csv_path());
    benchmark::RegisterBenchmark(workload.name, BM_query, workload)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return bench::run_benchmarks(argc, argv);
}
