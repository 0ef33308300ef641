#pragma once
// Column names made from a row of cells, and repeated names made unique.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell.h"

namespace rend {

// Column names from one row of cells: the cell's text, or `blank_prefix` followed by the cell's
// position plus `first_number` when that text is blank ("Column" and 1 turn `"", "x", " "` into
// Column1, x, Column3).
std::vector<std::string> header_names(std::span<const CellValue> cells,
                                      std::string_view blank_prefix, std::size_t first_number);
// Repeated names made unique by a counter: "a, a, b, a" gives a, a_1, b, a_2, and a generated name
// never repeats a name of the input or an earlier generated one.
std::vector<std::string> unique_headers(std::span<const std::string> names);

}  // namespace rend
