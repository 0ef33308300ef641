#pragma once
// Loading a file as the user does, a master_file request through handle_request, shared by the
// csv and workbook load benchmarks.
#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <string_view>

namespace bench {

// Child action "load": one load of `path` and nothing else (its peak memory is what the parent
// measures). Exit code 0 when the load succeeded.
int load_once(std::string_view path);

// Times loads of `path` (dropping the tables is not timed) and sets the counters rows/s, file_MB,
// rows and, from a child process doing one load, peak_rss/file and peak_rss_MB. Returns the
// number of rows loaded, or nothing when the load failed (the benchmark is then skipped with the
// reply).
std::optional<double> time_master_file_load(benchmark::State& state, const std::string& path);

}  // namespace bench
