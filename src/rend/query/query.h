#pragma once
// The query builder: one query (GroupSettings) run over a copy of the working table, in a fixed
// order: WHERE, GROUP BY or pivot with aggregations, HAVING, ORDER BY, totals.
//
// Every step takes a table and returns a new one (columns shared where they are unchanged), or the
// user-visible error text of its first fault. A failing query changes nothing of its caller's.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/table.h"

namespace rend {

inline constexpr std::string_view kConditionRole = "Condition";
inline constexpr std::string_view kGroupRole = "Group";
inline constexpr std::string_view kPivotRole = "Pivot";
inline constexpr std::string_view kColumnNotFoundSuffix = " column not found: ";
inline constexpr std::string_view kHavingFailed = "Having failed: ";
inline constexpr std::string_view kResultColumnNotFound = "Result column not found: ";
inline constexpr std::string_view kUnsupportedAggregation = "Unsupported aggregation: ";
inline constexpr std::string_view kOrderColumnNotFound = "Order column not found: ";
// Results whose estimated size exceeds the memory a query may take (see memory_budget()).
inline constexpr std::string_view kPivotTooLarge =
    "Pivot result too large: too many groups and pivot values for this computer's memory";
inline constexpr std::string_view kGroupTooLarge =
    "Group result too large: too many groups and result columns for this computer's memory";
// The widest sheet a workbook can hold; a pivot result has no use beyond it.
inline constexpr std::size_t kMaxPivotColumns = 16384;
inline constexpr std::string_view kPivotTooWide =
    "Pivot result too wide: more than 16,384 columns (too many pivot values)";
inline constexpr std::string_view kTotalName = "Total";
// Pivot columns' texts are joined with this into one pivot key.
inline constexpr std::string_view kPivotKeySeparator = " | ";

// One row of "conditions" or "having", with the defaults a request's missing keys take.
struct Condition {
  std::string column;    // matched exactly against column names
  std::string op = "=";  // one of the twelve operators; any other text is false for every cell
  std::string value;     // as read; trimmed of Unicode white space when used
  bool join_or = false;  // "join" is exactly "OR"; ignored on the first condition of a list
};

// One aggregation of a query.
struct ResultCol {
  std::string agg;     // "Sum", "Count", "Average", "Minimum", "Maximum", "Distinct Count"
  std::string column;  // the column aggregated
  std::string name;    // the output name when its trimmed form is not empty (see result_col_name)
};

struct OrderBy {
  std::string column;
  bool descending = false;  // "direction" is exactly "DESC"
};

struct GroupSettings {
  std::vector<std::string> group_by;
  std::vector<ResultCol> result_cols;
  std::vector<Condition> conditions;
  std::vector<Condition> having;
  std::vector<OrderBy> order_by;
  std::vector<std::string> pivot_columns;
};

// --- the query ---------------------------------------------------------------------------------

// WHERE, GROUP BY (or pivot), HAVING, ORDER BY and totals, in that order; the first failing step
// ends the query with its text. Only a HAVING error is prefixed ("Having failed: ...").
Result<Table> run_query(Table table, const GroupSettings& settings);

// --- conditions --------------------------------------------------------------------------------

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

// --- grouping and aggregation ------------------------------------------------------------------

// "<column> <agg>" unless the result's name has non-blank text (then the name, untrimmed).
std::string result_col_name(const ResultCol& result_col);
// Rounds half away from zero to 4 decimals; a result that is not finite gives null.
CellValue round4(double value);
// Each row's sum of cell_number over the columns, added in column order from zero (cells without
// a number add nothing).
std::vector<double> row_sums(const Table& table, std::span<const std::size_t> col_indexes);

// Marks a row that belongs to no bucket in aggregate_values.
inline constexpr std::uint32_t kNoBucket = 0xffffffffu;

// One aggregation over every bucket at once: bucket_of_row[r] is the bucket of row r (or
// kNoBucket). Gives one cell per bucket, a bucket without rows aggregating nothing. Fails with
// "Result column not found: " before the aggregation name is looked at, then with
// "Unsupported aggregation: ".
Result<std::vector<CellValue>> aggregate_values(const Table& table,
                                                std::span<const std::uint32_t> bucket_of_row,
                                                std::size_t bucket_count,
                                                const ResultCol& result_col);

// One row per distinct group key (the texts of the group cells), in first-seen order: the first
// row's group cells, then one cell per result column.
Result<Table> group_aggregate(const Table& table, std::span<const std::string> group_by,
                              std::span<const ResultCol> result_cols);
// As group_aggregate, with one column per pivot key (and result column): every distinct
// combination of the pivot columns' texts, joined with " | ", in first-seen order.
Result<Table> pivot_aggregate(const Table& table, std::span<const std::string> group_by,
                              std::span<const std::string> pivot_columns,
                              std::span<const ResultCol> result_cols);
// Appends the "Total" column (each row's sum from column group_count on) and the totals row.
// A table without columns or rows is left alone.
void add_totals(Table& table, std::size_t group_count);

// --- ordering ----------------------------------------------------------------------------------

// Successive stable sorts, the last entry first, so that the first entry decides.
Result<Table> apply_order_by(const Table& table, std::span<const OrderBy> order_by);
// True when row a must come before row b for this key. Not always a strict weak order (NaN,
// mixed numbers and texts); the sort copes with that.
bool order_by_row_less(const Table& table, std::size_t row_a, std::size_t row_b,
                       std::size_t col_idx, bool descending);

}  // namespace rend
