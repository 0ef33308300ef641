// Joined columns: the "concat_columns" operator and the joined created column.
#include "core/cell_text.h"
#include "filters/filter_sets.h"
#include "filters/operators.h"

namespace rend {

// Worked example: joining A (null) and B ("x") with " - " gives " - x", trimmed to "- x".
Table populate_column(const Table& table, std::span<const std::string> names,
                      std::optional<std::string_view> output_name, std::string_view separator) {
  std::vector<std::size_t> positions;
  for (const std::string& name : names) {
    if (const auto col_idx = table.find(trim_unicode(name))) positions.push_back(*col_idx);
  }
  const std::string_view target =
      output_name ? *output_name : (names.empty() ? std::string_view() : names.front());
  const bool exists = table.find(target).has_value();
  if (!exists && target.empty()) return table;

  ColumnBuilder builder(table.row_count);
  std::string joined;
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    joined.clear();
    for (std::size_t pos = 0; pos < positions.size(); ++pos) {
      if (pos != 0) joined += separator;
      append_value_text(joined, table.cell(row_idx, positions[pos]));
    }
    builder.push_text(trim_unicode(joined));
  }
  return write_column(table, target, builder.finish());
}

Table concat_columns_operator(const FilterInput& input) {
  return populate_column(input.table, input.values, input.output_column, input.true_label);
}

}  // namespace rend
