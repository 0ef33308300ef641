/*
 * Sends a master_file request through rend::handle_request and judges the outcome from the reply's
 * opening text. The timed loop repeats this in the current process, then child_peak_rss has a
 * fresh process do the same load once for its peak memory.
 */
#include "bench_load.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "bench_memory.h"
#include "processor/entry.h"

namespace bench {
namespace {

std::string master_file_request(std::string_view path) {
  return nlohmann::json{{"master_file", path}}.dump();
}

// Compares only the reply's first bytes, so status must be the first key and the JSON must have no
// spaces.
bool load_ok(const std::string& reply) { return reply.starts_with(R"({"status":"ok")"); }

}  // namespace

int load_once(std::string_view path) {
  std::optional<rend::MasterState> state;
  return load_ok(rend::handle_request(state, master_file_request(path))) ? 0 : 1;
}

std::optional<double> time_master_file_load(benchmark::State& state, const std::string& path) {
  const double file_bytes = static_cast<double>(std::filesystem::file_size(path));
  const std::string request = master_file_request(path);
  std::size_t rows = 0;
  for (auto _ : state) {
    // Starting from an empty state keeps each load from replacing the tables of the one before.
    std::optional<rend::MasterState> master;
    const std::string reply = rend::handle_request(master, request);
    if (!load_ok(reply)) {
      // The reply says why.
      state.SkipWithError(reply.substr(0, 300).c_str());
      return std::nullopt;
    }
    rows = master->source_table.row_count;
    // Dropping the tables is not part of the load.
    state.PauseTiming();
    master.reset();
    state.ResumeTiming();
  }
  const auto iterations = static_cast<double>(state.iterations());
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(rows) * iterations, benchmark::Counter::kIsRate);
  state.counters["file_MB"] = file_bytes / 1e6;
  state.counters["rows"] = static_cast<double>(rows);
  // Needs main() to offer load_once as child action "load"; without a peak both counters are left
  // out.
  if (const auto peak = child_peak_rss("load", path)) {
    state.counters["peak_rss/file"] = static_cast<double>(*peak) / file_bytes;
    state.counters["peak_rss_MB"] = static_cast<double>(*peak) / 1e6;
  }
  return static_cast<double>(rows);
}

}  // namespace bench
