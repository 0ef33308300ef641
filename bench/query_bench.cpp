// Query-builder requests on the generated csv, through handle_request as the front end sends them:
// grouping with aggregations, a distinct count over two group columns, a pivot with totals, a
// WHERE of two conditions joined by OR, an ORDER BY of two keys, and WHEREs of IN and NOT IN with
// 100,000 values. The file is loaded once; each
// iteration runs the whole query over the working table and replaces the current table.
//
// The same workloads in the peers (bench/peers) run on a table they load once, outside the timing.
//
// "query_group_two_keys": grouping by two keys with a sum, a count and an average over the
// generated csv of ten million rows (loaded once, for this workload only), beside DuckDB on one
// thread and on eight.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench_data.h"
#include "bench_main.h"
#include "bench_table.h"
#include "load/loader.h"
#include "processor/entry.h"

namespace {

struct QueryWorkload {
  const char* name;  // also the peers' workload name
  const char* request;
};

// A WHERE of one IN (or NOT IN) condition whose list has `count` values made by `value`.
std::string where_in_request(std::string_view column, std::string_view op, std::size_t count,
                             std::string (*value)(std::size_t)) {
  std::string request = R"({"apply_sql_builder": true, "conditions": [{"column": ")";
  request += column;
  request += R"(", "op": ")";
  request += op;
  request += R"(", "value": ")";
  for (std::size_t idx = 0; idx < count; ++idx) {
    if (idx != 0) request += ',';
    request += value(idx);
  }
  request += R"("}]})";
  return request;
}

// Codes as the generated file writes them ("KQ-4821"); about one in sixty occurs there.
std::string code_value(std::size_t idx) {
  const char letters[] = {static_cast<char>('A' + idx % 26), static_cast<char>('A' + idx / 26 % 26),
                          '-'};
  return std::string(letters, sizeof letters) + std::to_string(1000 + idx / 676 % 9000);
}

std::string even_number(std::size_t idx) { return std::to_string(2 * idx); }

// Long value lists, which must cost about as much as short ones (our own workloads: no peers).
struct ListWorkload {
  const char* name;
  std::string request;
};

const std::vector<ListWorkload>& list_workloads() {
  static const std::vector<ListWorkload> all = {
      {"query_where_in_100k_texts", where_in_request("code", "IN", 100000, code_value)},
      {"query_where_not_in_100k_numbers", where_in_request("id", "NOT IN", 100000, even_number)},
  };
  return all;
}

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

constexpr std::size_t kLargeRows = 10'000'000;
constexpr const char* kLargeGroupRequest =
    R"({"apply_sql_builder": true, "group_by": ["city", "name"], "result_cols": [
        {"agg": "Sum", "column": "price"}, {"agg": "Count", "column": "price"},
        {"agg": "Average", "column": "price"}]})";

const rend::Table& large_table() {
  static const rend::Table table = [] {
    auto loaded = rend::load_table(bench::mixed_csv(kLargeRows));
    if (!loaded) {
      std::cerr << "cannot load the large csv: " << loaded.error().message << '\n';
      std::exit(1);
    }
    return std::move(loaded->table);
  }();
  return table;
}

void BM_query_on(benchmark::State& state, const rend::Table& table, const std::string& request) {
  std::optional<rend::MasterState> master = rend::new_master_state(table);
  for (auto _ : state) {
    const std::string reply = rend::handle_request(master, request);
    if (!reply.starts_with(R"({"status":"ok")")) {
      state.SkipWithError(reply.c_str());
      return;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  const double rows_in = static_cast<double>(table.row_count);
  state.counters["rows/s"] = benchmark::Counter(rows_in * static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate);
  state.counters["rows_out"] = static_cast<double>(master->current_table.row_count);
}

void BM_query(benchmark::State& state, const std::string& request) {
  BM_query_on(state, bench::loaded_mixed_table(), request);
}

void BM_query_large(benchmark::State& state, const std::string& request) {
  BM_query_on(state, large_table(), request);
}

}  // namespace

int main(int argc, char** argv) {
  bench::setup_process();
  // First, on a fresh heap: run after the other workloads it measured several times slower here,
  // which is the memory layout of the process, not the query.
  benchmark::AddCustomContext("peer.query_group_two_keys", bench::mixed_csv(kLargeRows).string());
  benchmark::RegisterBenchmark("query_group_two_keys", BM_query_large,
                               std::string(kLargeGroupRequest))
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  for (const QueryWorkload& workload : kQueryWorkloads) {
    // The peers run the same workloads on the same file: tell bench/peers/run where it is.
    benchmark::AddCustomContext(std::string("peer.") + workload.name, bench::mixed_csv_path());
    benchmark::RegisterBenchmark(workload.name, BM_query, std::string(workload.request))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  for (const ListWorkload& workload : list_workloads()) {
    benchmark::RegisterBenchmark(workload.name, BM_query, workload.request)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return bench::run_benchmarks(argc, argv);
}
