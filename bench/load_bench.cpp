// Loading the generated csv as the user does: a master_file request through handle_request.
// Reports MB/s and rows/s of the load and the peak resident memory of a process that does nothing
// but that load, relative to the file's size.
//
// The same load in the peers (bench/peers) is run by bench/peers/run, which finds the file and our
// time for the workload "load" in this program's JSON output.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bench_data.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "encoding.h"
#include "processor.h"

namespace {

std::string master_file_request(const std::string& path) {
  return nlohmann::json{{"master_file", path}}.dump();
}

// The reply's "status", or the whole reply when it is not "ok" (to show why).
std::optional<std::string> load_error(const std::string& reply) {
  if (reply.starts_with(R"({"status":"ok")")) return std::nullopt;
  return reply.substr(0, 300);
}

// Child action: one load, nothing else (its peak memory is what the parent measures).
int load_once(std::string_view path) {
  std::optional<rend::MasterState> state;
  const std::string reply = rend::handle_request(state, master_file_request(std::string(path)));
  return load_error(reply) ? 1 : 0;
}

void BM_load(benchmark::State& state) {
  const std::string path = bench::mixed_csv(bench::bench_rows()).string();
  const double file_bytes = static_cast<double>(std::filesystem::file_size(path));
  const std::string request = master_file_request(path);
  std::size_t rows = 0;
  for (auto _ : state) {
    std::optional<rend::MasterState> master;
    const std::string reply = rend::handle_request(master, request);
    if (const auto error = load_error(reply)) {
      state.SkipWithError(error->c_str());
      return;
    }
    rows = master->source_table.row_count;
    // Dropping the tables is not part of the load.
    state.PauseTiming();
    master.reset();
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["MB/s"] =
      benchmark::Counter(file_bytes * iterations / 1e6, benchmark::Counter::kIsRate);
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows) * iterations, benchmark::Counter::kIsRate);
  state.counters["file_MB"] = file_bytes / 1e6;
  state.counters["rows"] = static_cast<double>(rows);
  if (const auto peak = bench::child_peak_rss("load", path)) {
    state.counters["peak_rss/file"] = static_cast<double>(*peak) / file_bytes;
    state.counters["peak_rss_MB"] = static_cast<double>(*peak) / 1e6;
  }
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

constexpr std::array<bench::NamedChildAction, 1> kChildActions = {{{"load", load_once}}};

}  // namespace

int main(int argc, char** argv) {
  bench::setup_process();
  if (const auto exit_code = bench::run_child_action(argc, argv, kChildActions)) return *exit_code;
  // The peers run the same workload on the same file: tell bench/peers/run where it is.
  benchmark::AddCustomContext("peer.load", bench::mixed_csv(bench::bench_rows()).string());
  return bench::run_benchmarks(argc, argv);
}
