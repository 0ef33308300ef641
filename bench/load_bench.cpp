// Loading the generated csv as the user does: a master_file request through handle_request.
// Reports MB/s and rows/s of the load and the peak resident memory of a process that does nothing
// but that load, relative to the file's size.
//
// The same load in the peers (bench/peers) is run by bench/peers/run, which finds the file and our
// time for the workload "load" in this program's JSON output.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <fstream>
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

// A csv of `columns` columns by ten rows of one-digit numbers (well under the size from which the
// text is read in pieces, so the one-thread reader reads it), written once to the data folder.
std::filesystem::path wide_csv(std::size_t columns) {
  const std::filesystem::path dir = bench::bench_data_dir();
  const std::filesystem::path path = dir / ("wide_" + std::to_string(columns) + ".csv");
  if (std::filesystem::exists(path)) return path;
  std::filesystem::create_directories(dir);
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    std::string line;
    for (std::size_t col_idx = 0; col_idx < columns; ++col_idx) {
      line += (col_idx == 0 ? "c" : ",c") + std::to_string(col_idx);
    }
    out << line << '\n';
    for (std::size_t row = 0; row < 10; ++row) {
      line.clear();
      for (std::size_t col_idx = 0; col_idx < columns; ++col_idx) {
        if (col_idx != 0) line += ',';
        line += static_cast<char>('0' + (col_idx + row) % 10);
      }
      out << line << '\n';
    }
  }
  std::filesystem::rename(temporary, path);
  return path;
}

// Wide headers: the load must stay linear in the number of columns.
void BM_load_wide(benchmark::State& state) {
  const auto columns = static_cast<std::size_t>(state.range(0));
  if (!bench::time_master_file_load(state, wide_csv(columns).string())) return;
  state.counters["columns/s"] =
      benchmark::Counter(static_cast<double>(columns) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}
BENCHMARK(BM_load_wide)
    ->Name("load_wide")
    ->Arg(25'000)
    ->Arg(100'000)
    ->Arg(400'000)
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
