// A filter set of five rows (a sort, "is in", "replace", "math", "delete duplicates") on the
// generated csv, and two created columns (a joined column and a conditional one), run as the
// requests run them: from the loaded table, each iteration building new tables.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iostream>

#include "bench_data.h"
#include "bench_main.h"
#include "bench_table.h"
#include "filters/filter_sets.h"
#include "processor/fields.h"

namespace {

void report(benchmark::State& state, const rend::Table& result) {
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(bench::loaded_mixed_table().row_count) *
                             static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["rows_out"] = static_cast<double>(result.row_count);
}

void BM_filter_set_five(benchmark::State& state) {
  const rend::Json items = rend::Json::parse(R"([
    {"column": "price", "name": "None", "sort": "ASC"},
    {"column": "city", "name": "is in", "value": "Berlin, Lisbon, Oslo, Paris, Rome"},
    {"column": "name", "name": "replace", "value": "oak:Oak tree, river:River"},
    {"column": "quantity", "name": "math", "value": "*1.5"},
    {"column": "code", "name": "delete duplicates", "value": ""}])");
  const rend::Table& table = bench::loaded_mixed_table();  // loaded once, outside the timing
  rend::Table result;
  for (auto _ : state) {
    result = table;
    rend::apply_filter_entries(result, rend::read_filter_items(items));
    benchmark::DoNotOptimize(result.data.data());
  }
  report(state, result);
}
BENCHMARK(BM_filter_set_five)
    ->Name("filter_set_five")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_joined_column(benchmark::State& state) {
  rend::FilterTerms terms;
  terms.from_col = "from_columns";
  terms.populate_cols = {"code", "name", "city"};
  terms.col_seperator = " / ";
  const rend::Table& table = bench::loaded_mixed_table();  // loaded once, outside the timing
  rend::Table result;
  for (auto _ : state) {
    result = rend::add_new_column(table, "joined", std::nullopt, terms);
    benchmark::DoNotOptimize(result.data.data());
  }
  report(state, result);
}
BENCHMARK(BM_joined_column)
    ->Name("new_column_joined")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_conditional_column(benchmark::State& state) {
  rend::FilterTerms terms;
  terms.from_col = "price";
  terms.filter_name = "> greater than";
  terms.filter_value = "5000";
  terms.true_value = "expensive";
  terms.false_value = "cheap";
  const rend::Table& table = bench::loaded_mixed_table();  // loaded once, outside the timing
  rend::Table result;
  for (auto _ : state) {
    result = rend::add_new_column(table, "band", std::nullopt, terms);
    benchmark::DoNotOptimize(result.data.data());
  }
  report(state, result);
}
BENCHMARK(BM_conditional_column)
    ->Name("new_column_conditional")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::setup_process();
  return bench::run_benchmarks(argc, argv);
}
