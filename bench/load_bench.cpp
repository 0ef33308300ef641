// Loading the generated csv as the user does: a master_file request through handle_request.
// Reports MB/s and rows/s of the load and the peak resident memory of a process that does nothing
// but that load, relative to the file's size.
//
// The same load in the peers (bench/peers) is run by bench/peers/run, which finds the file and our
// time for the workload "load" in this program's JSON output.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include "bench_data.h"
#include "bench_load.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "core/encoding.h"

namespace {

void BM_load(benchmark::State& state) {
  const std::string path = bench::mixed_csv(bench::bench_rows()).string();
  const std::optional<double> rows = bench::time_master_file_load(state, path);
  if (!rows) return;
  const auto file_bytes = static_cast<double>(std::filesystem::file_size(path));
  state.counters["MB/s"] = benchmark::Counter(
      file_bytes * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_load)->Name("load")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// The first step of the load alone: reading the file and checking that it is UTF-8.
void BM_read_and_decode(benchmark::State& state) {
  const std::filesystem::path path = bench::mixed_csv(bench::bench_rows());
  const double file_bytes = static_cast<double>(std::filesystem::file_size(path));
  for (auto _ : state) {
    const rend::Result<std::string> text = rend::detect_and_decode_text(path);
    if (!text) {
      state.SkipWithError(text.error().message.c_str());
      return;
    }
    benchmark::DoNotOptimize(text->data());
  }
  state.counters["MB/s"] = benchmark::Counter(
      file_bytes * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_read_and_decode)
    ->Name("read_and_decode")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

constexpr std::array<bench::NamedChildAction, 1> kChildActions = {{{"load", bench::load_once}}};

}  // namespace

int main(int argc, char** argv) {
  bench::setup_process();
  if (const auto exit_code = bench::run_child_action(argc, argv, kChildActions)) return *exit_code;
  // The peers run the same workload on the same file: tell bench/peers/run where it is.
  benchmark::AddCustomContext("peer.load", bench::mixed_csv(bench::bench_rows()).string());
  return bench::run_benchmarks(argc, argv);
}
