// Saving the loaded table as the user does (save_table, the writer of save_current_file): the
// generated csv loaded once, then written as csv and as xlsx. Reports the output's MB/s, rows/s
// and the peak resident memory of a process that loads the file and saves it once, relative to
// the csv file's size.
//
// The peers (bench/peers) run the workloads "save_csv" (pandas to_csv, DuckDB COPY TO) and
// "save_xlsx" (pandas to_excel) on the same file.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <array>
#include <filesystem>
#include <string>

#include "bench_data.h"
#include "bench_main.h"
#include "bench_memory.h"
#include "core/table.h"
#include "load/loader.h"
#include "write/save.h"

namespace {

namespace fs = std::filesystem;

const rend::Table& loaded_table() {
  static const rend::Table table = [] {
    auto loaded = rend::load_table(bench::mixed_csv(bench::bench_rows()));
    return loaded ? std::move(loaded->table) : rend::Table{};
  }();
  return table;
}

// A folder for the results of this run, removed at exit.
const fs::path& output_folder() {
  static const struct Folder {
    Folder() {
      std::string pattern = (fs::temp_directory_path() / "save-bench-XXXXXX").string();
      if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~Folder() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
    fs::path path;
  } folder;
  return folder.path;
}

// Child action: load the file and save it once as `extension` (peak memory of the whole job).
int load_and_save(std::string_view extension) {
  auto loaded = rend::load_table(bench::mixed_csv(bench::bench_rows()));
  if (!loaded) return 1;
  const fs::path out = output_folder() / ("child." + std::string(extension));
  return rend::save_table(loaded->table, out) ? 0 : 1;
}

void save_as(benchmark::State& state, const char* extension) {
  const rend::Table& table = loaded_table();
  if (table.row_count == 0 || output_folder().empty()) {
    state.SkipWithError("the generated csv could not be loaded");
    return;
  }
  const fs::path out = output_folder() / ("result." + std::string(extension));
  for (auto _ : state) {
    const auto saved = rend::save_table(table, out, rend::Existing::kReplace);
    if (!saved) {
      state.SkipWithError(saved.error().message.c_str());
      return;
    }
  }
  const double out_bytes = static_cast<double>(fs::file_size(out));
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["MB/s"] =
      benchmark::Counter(out_bytes * iterations / 1e6, benchmark::Counter::kIsRate);
  state.counters["rows/s"] = benchmark::Counter(static_cast<double>(table.row_count) * iterations,
                                                benchmark::Counter::kIsRate);
  state.counters["out_MB"] = out_bytes / 1e6;
  const fs::path csv = bench::mixed_csv(bench::bench_rows());
  const double file_bytes = static_cast<double>(fs::file_size(csv));
  if (const auto peak = bench::child_peak_rss(extension, extension)) {
    state.counters["peak_rss/file"] = static_cast<double>(*peak) / file_bytes;
    state.counters["peak_rss_MB"] = static_cast<double>(*peak) / 1e6;
  }
}

void BM_save_csv(benchmark::State& state) { save_as(state, "csv"); }
void BM_save_xlsx(benchmark::State& state) { save_as(state, "xlsx"); }

BENCHMARK(BM_save_csv)->Name("save_csv")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_save_xlsx)
    ->Name("save_xlsx")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

constexpr std::array<bench::NamedChildAction, 2> kChildActions = {
    {{"csv", load_and_save}, {"xlsx", load_and_save}}};

}  // namespace

int main(int argc, char** argv) {
  bench::setup_process();
  if (const auto exit_code = bench::run_child_action(argc, argv, kChildActions)) return *exit_code;
  const std::string data = bench::mixed_csv(bench::bench_rows()).string();
  benchmark::AddCustomContext("peer.save_csv", data);
  benchmark::AddCustomContext("peer.save_xlsx", data);
  return bench::run_benchmarks(argc, argv);
}
