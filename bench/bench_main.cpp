/*
 * Applies the allocator settings and drives Google Benchmark from flag parsing to shutdown; an
 * unrecognized flag returns 1 before any benchmark runs.
 */
#include "bench_main.h"

#include <benchmark/benchmark.h>

#include "core/memory_tuning.h"

namespace bench {

void setup_process() { rend::tune_allocator(); }

int run_benchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace bench
