#pragma once
// The filter engine: one named operator applied to one column of a table, giving a new table.
//
// The engine never fails. An unknown operator name, a filter column that does not exist or values
// the operator cannot use all give the input table back unchanged. The input is never modified;
// results share every column they do not change with the input (a kept subset of rows is a
// gather per column, a rewritten column is one new column).
//
// Operators come in four families, each a kind of entry in the operator table:
//   - mask operators compute one flag per row; without an output column the rows whose flag is
//     true are kept, with one every row is labelled with the true or false label;
//   - row-dropping operators compute the rows to keep and never label;
//   - cell operators compute one new cell per row, written into the output column (or into the
//     filter column itself when there is none);
//   - table operators build the whole result themselves.
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/dates.h"
#include "core/table.h"

namespace rend {

// One flag per row of a table, in row order; nonzero means the row satisfies the operator.
using RowMask = std::vector<std::uint8_t>;

// Old text to new text for the "replace" operator; keys compare byte for byte.
using ReplaceMap = std::map<std::string, std::string, std::less<>>;

// Everything one operator call sees.
struct FilterInput {
  const Table& table;
  std::string_view column;              // the filter column's name as given
  std::optional<std::size_t> col_idx;   // its position (first exact match), absent when missing
  std::span<const std::string> values;  // the operator's values, already split and trimmed
  const ReplaceMap* replacements = nullptr;
  std::optional<std::string_view> output_column;
  std::string_view true_label;
  std::string_view false_label;
};

// A body that reads the filter column and the values. Returns nothing when the values give the
// operator nothing to work with; the engine then returns the table unchanged.
using MaskBody = std::optional<RowMask> (*)(const Column& column,
                                            std::span<const std::string> values);
using CellsBody = std::optional<ColumnPtr> (*)(const Column& column,
                                               std::span<const std::string> values);
using TableBody = Table (*)(const FilterInput& input);

struct MaskOperator {  // keep or label the rows whose flag is true
  MaskBody body;
};
struct DropOperator {  // keep the rows whose flag is true; output column and labels unused
  MaskBody body;
};
struct CellsOperator {  // new cells written by the column-writing rule
  CellsBody body;
};
struct TableOperator {  // the whole result; also reached when the filter column is missing
  TableBody body;
};

struct FilterOperator {
  std::string_view name;
  std::variant<MaskOperator, DropOperator, CellsOperator, TableOperator> family;
};

// Every operator name the engine knows, in vocabulary order. Names match byte for byte.
std::span<const FilterOperator> filter_operators();

// Whether operator `name` never writes an output column: the row-dropping operators, which only
// drop rows, and "convert", which rewrites the filter column itself. False for unknown names.
bool makes_no_column(std::string_view name);

// Applies operator `name` to `column`. See the file comment for what never fails.
Table apply_filter(const Table& table, std::string_view name, std::string_view column,
                   std::span<const std::string> values, const ReplaceMap* replacements,
                   std::optional<std::string_view> output_column, std::string_view true_label,
                   std::string_view false_label);

// Keep mode (no output column): the rows whose flag is true, in order. Label mode: every row,
// with the output column (overwritten when it exists, else appended) holding the true label
// where the flag is true and the false label elsewhere, always as text cells.
Table apply_row_mask(const Table& table, const RowMask& mask,
                     std::optional<std::string_view> output_column, std::string_view true_label,
                     std::string_view false_label);

// The column-writing rule: `cells` replaces the column named `target` when there is one, else it
// is appended under that name. No row is dropped.
Table write_column(const Table& table, std::string_view target, ColumnPtr cells);

// Position of the first column whose name equals `name` byte for byte.
inline std::optional<std::size_t> find_column(const Table& table, std::string_view name) {
  return table.find(name);
}

// The operator names offered for a column type, in the order the Filters tab lists them.
std::span<const std::string_view> col_filters_for(Dtype dtype);

// Reorders every row by one column: blanks last in both directions, numbers as numbers, dates
// as dates, everything else as lower-cased text; stable. The column's numeric texts are
// converted to numbers first when the column reads as numbers. Missing column: unchanged.
Table sort_rows_by_column(const Table& table, std::string_view column, bool ascending);
// True when cell `a` must come strictly before cell `b`. Not a strict weak order on columns that
// mix numbers with other texts; the sort copes with that.
bool column_sort_less(const CellValue& a, const CellValue& b, bool ascending);

// The date key of a cell: numbers and numeric texts truncated toward zero (saturating, NaN 0),
// texts in one of the date formats their day number (1 January of year 1 is day 1).
std::optional<std::int64_t> parse_cell_date(const CellValue& cell);
// Day number of a date, 1 January of year 1 being day 1.
std::int64_t date_day_key(const CivilDate& date);

}  // namespace rend
