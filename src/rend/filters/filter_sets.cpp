// Running filter sets and adding created columns.
#include "filters/filter_sets.h"

#include "core/cell_text.h"

namespace rend {

namespace {

constexpr std::string_view kNoOperator = "None";
// Any sort value other than this one and "None" sorts descending.
constexpr std::string_view kAscending = "ASC";
constexpr std::string_view kJoinedColumns = "from_columns";

}  // namespace

// Always gives at least one item: empty text yields one empty string, and "a, b," yields "a", "b"
// and "".
std::vector<std::string> split_list(std::string_view text, char separator) {
  std::vector<std::string> items;
  while (true) {
    const std::size_t cut = text.find(separator);
    items.emplace_back(trim_unicode(text.substr(0, cut)));
    // Has to come before the prefix is removed: npos + 1 wraps to 0, so the loop would never end.
    if (cut == std::string_view::npos) return items;
    text.remove_prefix(cut + 1);
  }
}

void apply_filter_entries(Table& table, std::span<const FilterItem> items) {
  for (const FilterItem& item : items) {
    // Each row sorts before its own operator; the last sorting row gives the primary order.
    if (item.sort != kNoOperator) {
      table = sort_rows_by_column(table, item.column, item.sort == kAscending);
    }
    if (item.name == kNoOperator) continue;
    std::optional<ReplaceMap> replacements;
    if (item.name == "replace") replacements = parse_replace_pairs(item.value);
    const std::vector<std::string> values = split_list(item.value, ',');
    table = apply_filter(table, item.name, item.column, values,
                         replacements ? &*replacements : nullptr, std::nullopt, "", "");
  }
}

bool terms_make_no_column(const FilterTerms& terms) {
  // The joined source is tested first because add_new_column then ignores the filter name and
  // writes a column whatever it says.
  return terms.from_col != kJoinedColumns && makes_no_column(terms.filter_name);
}

// A constant wins over a joined source, and that over a filter. The filter path passes `name` as
// output column, so a mask operator labels every row instead of dropping some.
Table add_new_column(const Table& table, std::string_view name,
                     std::optional<std::string_view> constant, const FilterTerms& terms) {
  if (constant) {
    Table result = table;
    add_constant_column(result, name, *constant);
    return result;
  }
  if (terms.from_col == kJoinedColumns) {
    return populate_column(table, terms.populate_cols, name, terms.col_seperator);
  }
  const std::vector<std::string> values = split_list(terms.filter_value, ',');
  return apply_filter(table, terms.filter_name, terms.from_col, values, nullptr, name,
                      terms.true_value, terms.false_value);
}

}  // namespace rend
