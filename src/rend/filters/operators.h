#pragma once
// Shared by the files of the filter engine: the cell readings every operator family uses and the
// operator bodies the operator table (engine.cpp) points to.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/ascii.h"
#include "core/cell_text.h"
#include "core/table.h"
#include "filters/engine.h"

namespace rend {

// Null, or a text that is empty after trimming.
inline bool is_blank_cell(const CellValue& cell) {
  return cell.is_null() || (cell.is_text() && is_blank(cell.as_text()));
}

// A float truncated toward zero into a signed 64-bit integer: saturating, NaN gives 0.
std::int64_t truncate_to_int64(double value);

// Writes the text with A-Z lower-cased to `out`; false when a byte is not ASCII (then `out` is not
// the lower-cased text).
bool ascii_lower(std::string_view text, std::string& out);

// --- operator bodies (text.cpp) ------------------------------------------------------

std::optional<RowMask> is_in_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> not_in_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> is_exactly_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> not_exactly_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> only_contains_mask(const Column& column,
                                          std::span<const std::string> values);
std::optional<RowMask> delete_contains_keep(const Column& column,
                                            std::span<const std::string> values);
std::optional<RowMask> starts_with_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> not_starts_with_mask(const Column& column,
                                            std::span<const std::string> values);
std::optional<RowMask> ends_with_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> not_ends_with_mask(const Column& column,
                                          std::span<const std::string> values);

// --- operator bodies (compare.cpp) ---------------------------------------------------

std::optional<RowMask> equals_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> greater_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> less_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> greater_equal_mask(const Column& column,
                                          std::span<const std::string> values);
std::optional<RowMask> less_equal_mask(const Column& column, std::span<const std::string> values);
std::optional<RowMask> not_equal_mask(const Column& column, std::span<const std::string> values);

// --- operator bodies (clean.cpp) -----------------------------------------------------

std::optional<RowMask> delete_duplicates_keep(const Column& column,
                                              std::span<const std::string> values);
std::optional<RowMask> delete_all_duplicates_keep(const Column& column,
                                                  std::span<const std::string> values);
std::optional<RowMask> delete_empty_keep(const Column& column, std::span<const std::string> values);
std::optional<RowMask> delete_non_empty_keep(const Column& column,
                                             std::span<const std::string> values);
std::optional<ColumnPtr> char_extract_cells(const Column& column,
                                            std::span<const std::string> values);
Table convert_table(const FilterInput& input);

// --- operator bodies (replace.cpp, math_eval.cpp, concat.cpp) ----------------------------------

// The "replace" operator: case-insensitive matching of the old texts (longest first), the whole
// filter column turned into texts.
Table replace_operator(const FilterInput& input);
// The "math" operator's cells: the first value is the expression.
std::optional<ColumnPtr> math_operator_cells(const Column& column,
                                             std::span<const std::string> values);
// The "concat_columns" operator: the values name the columns, the true label is the separator.
Table concat_columns_operator(const FilterInput& input);

}  // namespace rend
