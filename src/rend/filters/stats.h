#pragma once
// Describing and converting one column of a table: its type, distinct and empty cells and the
// filter operators that suit it; conversion of its cells to text, dates or numbers.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/table.h"

namespace rend {

struct ColumnInfo {
  std::string dtype;  // a Dtype name
  std::uint64_t unique_count = 0;
  std::uint64_t null_count = 0;
  std::span<const std::string_view> col_filters;
};

// The inferred type, the number of distinct cell texts, the number of blank cells and the
// operators of the type. A missing column gives "object", 0, 0 and no operators.
ColumnInfo column_stats(const Table& table, std::string_view name);

// Conversion targets, compared exactly; any other target changes nothing.
inline constexpr std::string_view kTargetText = "text";
inline constexpr std::string_view kTargetDate = "date";
inline constexpr std::string_view kTargetNumeric = "numeric";

// Rewrites the first column of that name in place (a new column replaces the old one):
//   "text": every cell becomes a text (numbers through their float value, so integers beyond
//           2^53 may change in their last digits);
//   "date": texts that read as dates become "%Y-%m-%d";
//   "numeric": numeric texts become floats (non-finite ones null), whatever the column's type.
void convert_column(Table& table, std::string_view name, std::string_view target);

}  // namespace rend
