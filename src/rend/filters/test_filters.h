#pragma once
// Running one operator in the filter tests.
#include <string>
#include <string_view>
#include <vector>

#include "core/test_tables.h"
#include "filters/engine.h"

namespace rend::testing {

// The cells of column "c" of `cells` after operator `op` in keep mode.
inline Json kept_cells(std::string_view op, std::string_view cells,
                       const std::vector<std::string>& values) {
  const Table result =
      apply_filter(column_table(cells), op, "c", values, nullptr, std::nullopt, "", "");
  return column_json(result, 0);
}

}  // namespace rend::testing
