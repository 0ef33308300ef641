#pragma once
// Filter sets (ordered filter rows), replace pairs, joined columns and created columns: what runs a
// list of filter rows over a table and what builds new columns, on top of the filter engine.
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"
#include "filters/engine.h"

namespace rend {

// One filter row. Keys are read only when their value is text; otherwise the default applies.
struct FilterItem {
  std::string column;         // "column", default ""
  std::string name;           // "name", the operator or "None", default ""
  std::string value;          // "value", comma-separated items, default ""
  std::string sort = "None";  // "sort": "ASC", "None", anything else sorts descending
};
// An item that is not an object reads as all defaults.
FilterItem read_filter_item(const Json& item);

// Runs the rows in order: each row's sort first, then its operator. Never fails.
void apply_filter_entries(Table& table, const Json& items);

// "a:b, c : d" gives a -> b and c -> d; "x:1:2" gives x -> 1:2; parts without ":" are skipped;
// a later equal key replaces the earlier new text.
ReplaceMap parse_replace_pairs(std::string_view text);
// The "replace" operator: case-insensitive matching of the old texts (longest first), the whole
// filter column turned into texts.
Table replace_operator(const FilterInput& input);
// The "math" operator's cells: the first value is the expression.
std::optional<ColumnPtr> math_operator_cells(const Column& column,
                                             std::span<const std::string> values);
// The "concat_columns" operator: the values name the columns, the true label is the separator.
Table concat_columns_operator(const FilterInput& input);

// How a created column is computed; every key defaults when missing or of another type.
struct FilterTerms {
  std::string from_col;  // a column, or "from_columns" for a joined column
  std::string filter_name;
  std::string filter_value;
  std::string true_value;
  std::string false_value;
  std::vector<std::string> populate_cols;
  std::string col_seperator;  // spelled so on the wire
};
FilterTerms read_filter_terms(const Json& terms);

// One created column as the front end keeps it and saved sets store it.
struct NewColumn {
  std::string column;
  std::string value;  // a constant when not empty and not "None"
  FilterTerms filter_terms;
};
NewColumn read_new_column(const Json& item);

// Joins the texts of the named columns (names trimmed, missing ones skipped) with the separator,
// trims the ends, and writes the result into the output column (overwritten or appended).
// Without an output name the first listed name (untrimmed) is the target.
Table populate_column(const Table& table, std::span<const std::string> names,
                      std::optional<std::string_view> output_name, std::string_view separator);

// Adds one created column to a table the way adding_new_column_one does: a constant, a joined
// column or a filter's outcome. `constant` is the constant text when one applies.
Table add_new_column(const Table& table, std::string_view name,
                     std::optional<std::string_view> constant, const FilterTerms& terms);

}  // namespace rend
