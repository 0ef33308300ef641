#pragma once
// WHERE and HAVING: conditions over one cell each, folded left to right by their joins.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/table.h"
#include "query/query.h"

namespace rend {

inline constexpr std::string_view kConditionRole = "Condition";
inline constexpr std::string_view kColumnNotFoundSuffix = " column not found: ";

enum class Comparison : std::uint8_t { kLess, kEqual, kGreater, kUndefined };

// A cell against an operand text. Both numeric (the cell's text trimmed before parsing, the
// operand parsed as it stands): numeric order, undefined when either is NaN. Otherwise the cell's
// text against the operand, bytes unsigned. So null is the empty text and true is "true".
Comparison compare_value_text(const CellValue& cell, std::string_view text);

// The operand list of "IN" and "NOT IN": "a, 'b', \"c\",," gives a, b, c. Each piece is trimmed,
// then stripped of apostrophes at both ends, then of double quotes; empty pieces are dropped.
std::vector<std::string> condition_values(std::string_view text);

bool eval_condition(const CellValue& cell, const Condition& condition);

// One index per name (the first column of that name), or "<role> column not found: <name>" for
// the first name that is not a column.
Result<std::vector<std::size_t>> column_indexes(const Table& table,
                                                std::span<const std::string> names,
                                                std::string_view role);

// The rows for which the conditions, folded left to right by their joins, hold. No conditions:
// the table unchanged.
Result<Table> apply_where(const Table& table, std::span<const Condition> conditions);

// What one HAVING condition reads in a pivoted result: one column, or the sum over a set of them.
struct HavingColumn {
  std::vector<std::size_t> indexes;  // one index, or the set in column order
  bool is_set = false;
};
std::optional<HavingColumn> resolve_having_column(const Table& table, std::string_view name,
                                                  std::span<const ResultCol> result_cols,
                                                  std::size_t group_count);

// HAVING: as apply_where, except on a pivoted result, where a condition may name a result spread
// over several columns (it then reads the row's sum over them, rounded to 4 decimals).
Result<Table> apply_having(const Table& table, std::span<const Condition> having,
                           std::span<const ResultCol> result_cols, bool pivoted,
                           std::size_t group_count);

}  // namespace rend
