// Loading workbooks as the user does: a master_file request through handle_request, on a sheet of
// 200,000 rows by ten columns (numbers, shared texts, dates) as xlsx and xlsb, and its first
// 65,535 rows as xls. Reports rows/s and the peak resident memory of a process that does nothing
// but that load, relative to the file's size.
//
// "load_own_xlsx_4_cores": the generated csv of a million rows saved as xlsx by our own writer
// (save_table), loaded by the request runner (sorvel-requests, beside the bench folder) started on
// four cores (taskset -c 0-3); the time is the whole process's, from start to exit.
// "own_xlsx_pieces_vs_one_thread": the same file loaded in this process once in pieces on every
// core and once by the one-thread reader; fails unless both give the same cells, and reports the
// time of each. "xlsb_pieces_vs_one_thread": the same for the xlsb book of 200,000 rows, best of
// three.
//
// The books are written once into the data folder by tests/fixtures/gen/make-bench-books.js
// (Node.js and the packages scripts/install-deps puts into tests/fixtures/gen). The peers load the
// same files (bench/peers: "load_xlsx" in pandas).
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bench_data.h"
#include "bench_load.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "load/loader.h"
#include "workbook/pieces.h"
#include "write/save.h"

namespace {

constexpr std::size_t kWorkbookRows = 200'000;
const std::filesystem::path kGenerator =
    std::filesystem::path(SORVEL_SOURCE_DIR) / "tests" / "fixtures" / "gen" / "make-bench-books.js";

// The book of this format, written first when it is not there yet (empty when that failed).
std::string workbook_path(std::string_view extension) {
  const std::filesystem::path folder = bench::bench_data_dir();
  const std::filesystem::path path =
      folder / ("workbook_" + std::to_string(kWorkbookRows) + "." + std::string(extension));
  if (!std::filesystem::exists(path)) {
    const std::string command = "node --max-old-space-size=8192 '" + kGenerator.string() + "' '" +
                                folder.string() + "' " + std::to_string(kWorkbookRows);
    if (std::system(command.c_str()) != 0 || !std::filesystem::exists(path)) return "";
  }
  return path.string();
}

void BM_load_workbook(benchmark::State& state, std::string_view extension) {
  const std::string path = workbook_path(extension);
  if (path.empty()) {
    state.SkipWithError("no benchmark workbook (is Node.js with tests/fixtures/gen installed?)");
    return;
  }
  const std::optional<double> rows = bench::time_master_file_load(state, path);
  if (!rows) return;
  state.counters["cells/s"] = benchmark::Counter(
      *rows * 10 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(BM_load_workbook, xlsx, "xlsx")
    ->Name("load_xlsx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_load_workbook, xlsb, "xlsb")
    ->Name("load_xlsb")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);
BENCHMARK_CAPTURE(BM_load_workbook, xls, "xls")
    ->Name("load_xls")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

constexpr std::size_t kOwnRows = 1'000'000;

// The generated csv of kOwnRows rows saved as xlsx by save_table, written once (empty when that
// failed).
std::string own_xlsx_path() {
  const std::filesystem::path path =
      bench::bench_data_dir() / ("own_" + std::to_string(kOwnRows) + ".xlsx");
  if (std::filesystem::exists(path)) return path.string();
  const auto loaded = rend::load_table(bench::mixed_csv(kOwnRows));
  if (!loaded || !rend::save_table(loaded->table, path)) return "";
  return path.string();
}

// The request runner of this build: bench/<program> beside ../sorvel-requests.
std::filesystem::path request_runner() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return self.parent_path().parent_path() / "sorvel-requests";
}

void BM_load_own_xlsx_4_cores(benchmark::State& state) {
  const std::string path = own_xlsx_path();
  const std::filesystem::path runner = request_runner();
  if (path.empty() || !std::filesystem::exists(runner)) {
    state.SkipWithError("no xlsx of our own writer, or no request runner");
    return;
  }
  const std::filesystem::path request = bench::bench_data_dir() / "own_xlsx_request.txt";
  {
    std::ofstream out(request);
    out << nlohmann::json{{"master_file", path}}.dump() << '\n';
  }
  const std::string command = "taskset -c 0-3 '" + runner.string() + "' < '" + request.string() +
                              "' | grep -q '\"status\":\"ok\"'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("the request runner did not load the file");
      return;
    }
  }
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(kOwnRows) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}
BENCHMARK(BM_load_own_xlsx_4_cores)
    ->Name("load_own_xlsx_4_cores")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// True when both tables hold the same columns and cells (kind and value; texts by content).
bool same_cells(const rend::Table& left, const rend::Table& right) {
  if (left.columns != right.columns || left.row_count != right.row_count) return false;
  for (std::size_t col_idx = 0; col_idx < left.data.size(); ++col_idx) {
    const std::vector<rend::CellValue>& one = left.data[col_idx]->cells;
    const std::vector<rend::CellValue>& other = right.data[col_idx]->cells;
    for (std::size_t row_idx = 0; row_idx < left.row_count; ++row_idx) {
      const rend::CellValue& a = one[row_idx];
      const rend::CellValue& b = other[row_idx];
      if (a.kind() != b.kind()) return false;
      if (a.is_text() ? a.as_text() != b.as_text() : a.as_uint() != b.as_uint()) return false;
    }
  }
  return true;
}

// Loads the book at `path` in this process in pieces on every core and by the one-thread reader,
// each iteration both; fails unless both give the same cells. Reports the best time of each over
// the iterations (the machine may be shared) and their ratio.
void pieces_vs_one_thread(benchmark::State& state, const std::string& path) {
  const auto timed_load = [&](unsigned threads, double& best_ms) {
    rend::piece_tuning().threads = threads;
    const auto start = std::chrono::steady_clock::now();
    auto loaded = rend::load_table(path);
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    rend::piece_tuning().threads = 0;
    if (best_ms == 0 || ms < best_ms) best_ms = ms;
    return loaded;
  };
  double pieces_ms = 0, one_thread_ms = 0;
  for (auto _ : state) {
    const auto pieces = timed_load(0, pieces_ms);
    const auto one_thread = timed_load(1, one_thread_ms);
    if (!pieces || !one_thread) {
      state.SkipWithError("the file did not load");
      return;
    }
    if (!same_cells(pieces->table, one_thread->table)) {
      state.SkipWithError("the pieces and the one-thread reader gave different cells");
      return;
    }
  }
  state.counters["pieces_ms"] = pieces_ms;
  state.counters["one_thread_ms"] = one_thread_ms;
  state.counters["one_thread/pieces"] = one_thread_ms / pieces_ms;
  state.counters["file_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_own_xlsx_pieces_vs_one_thread(benchmark::State& state) {
  const std::string path = own_xlsx_path();
  if (path.empty()) {
    state.SkipWithError("no xlsx of our own writer");
    return;
  }
  pieces_vs_one_thread(state, path);
}
BENCHMARK(BM_own_xlsx_pieces_vs_one_thread)
    ->Name("own_xlsx_pieces_vs_one_thread")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_xlsb_pieces_vs_one_thread(benchmark::State& state) {
  const std::string path = workbook_path("xlsb");
  if (path.empty()) {
    state.SkipWithError("no benchmark workbook (is Node.js with tests/fixtures/gen installed?)");
    return;
  }
  pieces_vs_one_thread(state, path);
}
BENCHMARK(BM_xlsb_pieces_vs_one_thread)
    ->Name("xlsb_pieces_vs_one_thread")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

constexpr std::array<bench::NamedChildAction, 1> kChildActions = {{{"load", bench::load_once}}};

}  // namespace

int main(int argc, char** argv) {
  bench::setup_process();
  if (const auto exit_code = bench::run_child_action(argc, argv, kChildActions)) return *exit_code;
  for (const std::string_view extension : {"xlsx", "xlsb", "xls"}) {
    const std::string path = workbook_path(extension);
    if (!path.empty()) {
      benchmark::AddCustomContext("peer.load_" + std::string(extension), path);
    }
  }
  return bench::run_benchmarks(argc, argv);
}
