#pragma once
// The generated csv of this run, loaded once per benchmark program (outside every timing).
#include <string>

#include "core/table.h"

namespace bench {

// The path of the mixed csv of bench_rows() rows.
const std::string& mixed_csv_path();
// That file loaded by the back end; the program exits with a message when it cannot be loaded.
const rend::Table& loaded_mixed_table();

}  // namespace bench
