/*
 * Holds the csv path and its loaded table in function-local statics: the first call pays for
 * generating and loading, so it belongs before a timing loop, and later calls return the same
 * object.
 */
#include "bench_table.h"

#include <cstdlib>
#include <iostream>

#include "bench_data.h"
#include "load/loader.h"

namespace bench {

const std::string& mixed_csv_path() {
  static const std::string path = mixed_csv(bench_rows()).string();
  return path;
}

const rend::Table& loaded_mixed_table() {
  static const rend::Table table = [] {
    auto loaded = rend::load_table(mixed_csv_path());
    if (!loaded) {
      std::cerr << "benchmark data: " << loaded.error().message << '\n';
      std::exit(1);
    }
    return std::move(loaded->table);
  }();
  return table;
}

}  // namespace bench
