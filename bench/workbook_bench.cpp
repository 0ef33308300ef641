// Loading workbooks as the user does: a master_file request through handle_request, on a sheet of
// 200,000 rows by ten columns (numbers, shared texts, dates) as xlsx and xlsb, and its first
// 65,535 rows as xls. Reports rows/s and the peak resident memory of a process that does nothing
// but that load, relative to the file's size.
//
// The books are written once into the data folder by tests/fixtures/gen/make-bench-books.js
// (Node.js and the packages scripts/install-deps puts into tests/fixtures/gen). The peers load the
// same files (bench/peers: "load_xlsx" in pandas).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "bench_data.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "processor.h"

namespace {

constexpr std::size_t kWorkbookRows = 200'000;
const std::filesystem::path kGenerator =
    std::filesystem::path(__FILE__).parent_path().parent_path() / "tests" / "fixtures" / "gen" /
    "make-bench-books.js";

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

std::string master_file_request(const std::string& path) {
  return nlohmann::json{{"master_file", path}}.dump();
}

int load_once(std::string_view path) {
  std::optional<rend::MasterState> state;
  const std::string reply = rend::handle_request(state, master_file_request(std::string(path)));
  return reply.starts_with(R"({"status":"ok")") ? 0 : 1;
}

void BM_load_workbook(benchmark::State& state, std::string_view extension) {
  const std::string path = workbook_path(extension);
  if (path.empty()) {
    state.SkipWithError("no benchmark workbook (is Node.js with tests/fixtures/gen installed?)");
    return;
  }
  const double file_bytes = static_cast<double>(std::filesystem::file_size(path));
  const std::string request = master_file_request(path);
  std::size_t rows = 0;
  for (auto _ : state) {
    std::optional<rend::MasterState> master;
    const std::string reply = rend::handle_request(master, request);
    if (!reply.starts_with(R"({"status":"ok")")) {
      state.SkipWithError(reply.substr(0, 300).c_str());
      return;
    }
    rows = master->source_table.row_count;
    state.PauseTiming();  // dropping the tables is not part of the load
    master.reset();
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows) * iterations, benchmark::Counter::kIsRate);
  state.counters["cells/s"] =
      benchmark::Counter(static_cast<double>(rows) * 10 * iterations, benchmark::Counter::kIsRate);
  state.counters["file_MB"] = file_bytes / 1e6;
  state.counters["rows"] = static_cast<double>(rows);
  if (const auto peak = bench::child_peak_rss("load", path)) {
    state.counters["peak_rss/file"] = static_cast<double>(*peak) / file_bytes;
    state.counters["peak_rss_MB"] = static_cast<double>(*peak) / 1e6;
  }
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

constexpr std::array<bench::NamedChildAction, 1> kChildActions = {{{"load", load_once}}};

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
