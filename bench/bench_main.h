#pragma once
// What every benchmark program's main() shares: the process set up as the application sets itself
// up, and the standard run of the registered benchmarks.
namespace bench {

// First thing in main(), before any work (child actions included): the allocator settings of the
// application, so that timings and peak memory are those users get.
void setup_process();

// Parses the benchmark flags, runs the registered benchmarks and returns main's exit code.
int run_benchmarks(int argc, char** argv);

}  // namespace bench
