#pragma once
// Filter sets (ordered filter rows), replace pairs, joined columns and created columns: what runs a
// list of filter rows over a table and what builds new columns, on top of the filter engine. The
// request readers that fill these structures live with the processor (processor/fields.h).
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"
#include "filters/engine.h"

namespace rend {

// One filter row.
struct FilterItem {
  std::string column;
  std::string name;           // the operator, or "None"
  std::string value;          // comma-separated items
  std::string sort = "None";  // "ASC", "None", anything else sorts descending
};

// Runs the rows in order: each row's sort first, then its operator. Never fails.
void apply_filter_entries(Table& table, std::span<const FilterItem> items);

// Cut at every separator, each piece trimmed of Unicode white space, none dropped:
// "a, b,,c" gives a, b, "", c; "" gives one empty item; "x, " ends with an empty item.
std::vector<std::string> split_list(std::string_view text, char separator);

// "a:b, c : d" gives a -> b and c -> d; "x:1:2" gives x -> 1:2; parts without ":" are skipped;
// a later equal key replaces the earlier new text.
ReplaceMap parse_replace_pairs(std::string_view text);
// How a created column is computed.
struct FilterTerms {
  std::string from_col;  // a column, or "from_columns" for a joined column
  std::string filter_name;
  std::string filter_value;
  std::string true_value;
  std::string false_value;
  std::vector<std::string> populate_cols;
  std::string col_seperator;  // spelled so on the wire
};
// Joins the texts of the named columns (names trimmed, missing ones skipped) with the separator,
// trims the ends, and writes the result into the output column (overwritten or appended).
// Without an output name the first listed name (untrimmed) is the target.
Table populate_column(const Table& table, std::span<const std::string> names,
                      std::optional<std::string_view> output_name, std::string_view separator);

// Whether `terms` compute a column with an operator that makes none (see makes_no_column):
// "delete duplicates" from a column would drop rows instead of adding a column. Joined columns
// ("from_columns") read no operator and always make their column.
bool terms_make_no_column(const FilterTerms& terms);

// Adds one created column to a table the way adding_new_column_one does: a constant, a joined
// column or a filter's outcome. `constant` is the constant text when one applies.
Table add_new_column(const Table& table, std::string_view name,
                     std::optional<std::string_view> constant, const FilterTerms& terms);

}  // namespace rend
