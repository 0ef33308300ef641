// Column statistics (column_stats) and column conversion (convert_column).
#include "filters/stats.h"

#include "core/cell_text.h"
#include "core/dates.h"
#include "core/text_set.h"
#include "filters/engine.h"
#include "filters/operators.h"

namespace rend {
namespace {

// Caps the starting size asked for the set of distinct texts: a column of 10 cells asks for 10,
// one of a million cells for 1024.
constexpr std::size_t kInitialDistinct = 1024;

// A new column built from `source` cell by cell: `rewrite` returns true when it pushed its own
// cell for a source cell; otherwise the source cell is kept as it is.
template <typename Rewrite>
ColumnPtr rebuild_column(const Column& source, Rewrite rewrite) {
  ColumnBuilder builder(source.cells.size());
  builder.keep(source);
  for (const CellValue& cell : source.cells) {
    // A rewrite must push exactly one cell when it returns true and none when it returns false;
    // otherwise the new column's rows would no longer line up with the table's other columns.
    if (!rewrite(cell, builder)) builder.push(cell);
  }
  return builder.finish();
}

}  // namespace

ColumnInfo column_stats(const Table& table, std::string_view name) {
  const auto col_idx = table.find(name);
  if (!col_idx) return ColumnInfo{std::string(dtype_name(Dtype::kObject)), 0, 0, {}};
  const std::vector<CellValue>& cells = table.column(*col_idx).cells;
  const Dtype dtype = infer_dtype(cells);
  ColumnInfo info{std::string(dtype_name(dtype)), 0, 0, col_filters_for(dtype)};
  TextIdSet distinct(std::min(cells.size(), kInitialDistinct));
  // The callback ignores the ids because only the set's final size is needed. Blank cells enter
  // the set too, so they count in both totals: a null and "" share one entry, while " " is
  // another.
  visit_text_ids(table.column(*col_idx), distinct, [](std::size_t, TextIdSet::Found) {});
  for (const CellValue& cell : cells) info.null_count += is_blank_cell(cell) ? 1 : 0;
  info.unique_count = distinct.size();
  return info;
}

void convert_column(Table& table, std::string_view name, std::string_view target) {
  const auto col_idx = table.find(name);
  if (!col_idx) return;
  const Column& source = table.column(*col_idx);
  std::string scratch;
  ColumnPtr converted;
  if (target == kTargetText) {
    converted = rebuild_column(source, [&](const CellValue& cell, ColumnBuilder& builder) {
      if (cell.is_text()) return false;
      // The buffer is shared by all cells and the helpers append to it, so without clearing it
      // each text would begin with the previous one.
      scratch.clear();
      if (cell.is_number()) {
        append_float_text(scratch, cell.number());
      } else {
        append_value_text(scratch, cell);
      }
      builder.push_text(scratch);
      return true;
    });
  } else if (target == kTargetDate) {
    converted = rebuild_column(source, [&](const CellValue& cell, ColumnBuilder& builder) {
      if (!cell.is_text()) return false;
      const auto date = parse_date(trim_unicode(cell.as_text()));
      if (!date) return false;
      builder.push_text(format_date(*date));
      return true;
    });
  } else if (target == kTargetNumeric) {
    converted = rebuild_column(source, [&](const CellValue& cell, ColumnBuilder& builder) {
      if (!cell.is_text()) return false;
      // "x" does not parse and stays a text, while "nan" does parse and so ends up null.
      const auto number = parse_number(cell.as_text());
      if (!number) return false;
      builder.push(CellValue::real(*number));  // non-finite values become null
      return true;
    });
  } else {
    // Returning here keeps the still empty `converted` from replacing the column.
    return;
  }
  // Assigned last because `source` refers to the column being replaced. Only this table's pointer
  // changes, so a copy sharing the old column keeps its cells.
  table.data[*col_idx] = std::move(converted);
}

}  // namespace rend
