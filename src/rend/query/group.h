#pragma once
// GROUP BY, pivot, the six aggregations and the totals.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/table.h"
#include "query/query.h"

namespace rend {

inline constexpr std::string_view kGroupRole = "Group";
inline constexpr std::string_view kPivotRole = "Pivot";
inline constexpr std::string_view kResultColumnNotFound = "Result column not found: ";
inline constexpr std::string_view kUnsupportedAggregation = "Unsupported aggregation: ";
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

}  // namespace rend
