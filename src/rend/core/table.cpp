// Tables and the column rules: type inference, numeric coercion, copies, projection, constant
// columns and row gathers. Columns are shared and immutable: every change builds a new Column.
#include "core/table.h"

#include <array>
#include <unordered_map>
#include <unordered_set>

#include "core/cell_text.h"
#include "core/dates.h"

namespace rend {

namespace {

// Stops at the first cell that fails the test. With no cells it returns true, so a caller that
// treats an empty column differently must check for that first.
bool all_of_kind(std::span<const CellValue> cells, bool (CellValue::*test)() const) {
  for (const CellValue& cell : cells) {
    if (!(cell.*test)()) return false;
  }
  return true;
}

}  // namespace

std::optional<std::size_t> Table::find(std::string_view name) const {
  for (std::size_t col_idx = 0; col_idx < columns.size(); ++col_idx) {
    if (columns[col_idx] == name) return col_idx;
  }
  return std::nullopt;
}

// Keeps names and data the same length, which access by index relies on. It neither updates
// row_count nor looks for an equal name: a repeated name becomes a second column that find does
// not return.
void Table::add_column(std::string name, ColumnPtr column) {
  columns.push_back(std::move(name));
  data.push_back(std::move(column));
}

std::string_view dtype_name(Dtype dtype) {
  // Indexed by the enum's value, so the order here must follow Dtype.
  static constexpr std::array<std::string_view, 4> kNames = {"float64", "datetime64[ns]", "bool",
                                                             "object"};
  return kNames[static_cast<std::size_t>(dtype)];
}

Dtype infer_dtype(std::span<const CellValue> cells) {
  if (cells.empty()) return Dtype::kBool;
  if (all_of_kind(cells, &CellValue::is_bool)) return Dtype::kBool;
  if (all_of_kind(cells, &CellValue::is_number)) return Dtype::kFloat64;
  // Null and blank cells are set aside; the rest decide between numbers, dates and text.
  bool any_left = false;
  // Both guesses start true and the cells strike them out; at most one survives the first cell
  // that counts. In ["2024-03-05", 1] the text clears numeric, the number clears dates, and the
  // result is kObject.
  bool numeric = true;
  bool dates = true;
  for (const CellValue& cell : cells) {
    if (cell.is_null()) continue;
    if (cell.is_text()) {
      const std::string_view trimmed = trim_unicode(cell.as_text());
      if (trimmed.empty()) continue;
      any_left = true;
      // Once numeric is false, numbers are no longer tried: a "1" after a date goes to parse_date,
      // fails there and makes the column kObject.
      if (numeric && parse_number(trimmed)) {
        dates = false;
        continue;
      }
      numeric = false;
      if (!dates || !parse_date(trimmed)) return Dtype::kObject;
      continue;
    }
    any_left = true;
    dates = false;
    if (!cell.is_number()) return Dtype::kObject;
    if (!numeric) return Dtype::kObject;
  }
  // Without this check a column of nulls and blanks would still have numeric set and come out as
  // float64.
  if (!any_left) return Dtype::kObject;
  if (numeric) return Dtype::kFloat64;
  return dates ? Dtype::kDatetime : Dtype::kObject;
}

bool coerce_numeric_column(Table& table, std::string_view name) {
  const auto col_idx = table.find(name);
  return col_idx && coerce_numeric_column_at(table, *col_idx);
}

// The table changes only in the last step, so a false result leaves the column as it was. True
// means numeric, not changed: a column of numbers keeps its Column.
bool coerce_numeric_column_at(Table& table, std::size_t col_idx) {
  const Column& source = table.column(col_idx);
  const std::span<const CellValue> cells = source.cells;
  if (cells.empty() || all_of_kind(cells, &CellValue::is_bool)) return false;
  if (all_of_kind(cells, &CellValue::is_number)) return true;  // nothing to convert

  // One pass: decide and convert together; the new cells are dropped when the column turns out
  // not to be numeric.
  auto coerced = std::make_shared<Column>();
  coerced->cells.reserve(cells.size());
  bool any_left = false;
  for (const CellValue& cell : cells) {
    if (cell.is_text()) {
      const std::string_view trimmed = trim_unicode(cell.as_text());
      if (trimmed.empty()) {
        coerced->cells.push_back(cell);
        continue;
      }
      const auto value = parse_number(trimmed);
      if (!value) return false;
      // Set even when the value ends up null, so ["nan"] counts as numeric and becomes [null].
      any_left = true;
      coerced->cells.push_back(CellValue::real(*value));  // not finite -> null
      continue;
    }
    if (cell.is_null()) {
      coerced->cells.push_back(cell);
      continue;
    }
    if (!cell.is_number()) return false;
    any_left = true;
    coerced->cells.push_back(cell);
  }
  if (!any_left) return false;
  coerced->owners = source.owners;  // blank texts still point into the source storage
  // Has to come last, because it may free the old Column that source and cells refer to. Other
  // tables holding the old pointer keep their cells.
  table.data[col_idx] = std::move(coerced);
  return true;
}

Table clone_table(const Table& table) { return table; }

Table project_columns(const Table& table, std::span<const std::string> names) {
  Table result;
  result.row_count = table.row_count;
  for (const std::string& name : names) {
    const auto col_idx = table.find(name);
    if (!col_idx) continue;  // callers check; a missing name is skipped rather than read
    result.add_column(name, table.data[*col_idx]);
  }
  return result;
}

void add_constant_column(Table& table, std::string_view name, std::string_view text) {
  auto arena = std::make_shared<StringArena>();
  // One stored text serves every row. The cells only refer to it, so the column must own the
  // arena.
  const CellValue cell = CellValue::text_ref(arena->add(text));
  auto column = std::make_shared<Column>();
  column->cells.assign(table.row_count, cell);
  column->owners.push_back(std::move(arena));
  if (const auto col_idx = table.find(name)) {
    table.data[*col_idx] = std::move(column);
  } else {
    table.add_column(std::string(name), std::move(column));
  }
}

Table gather_rows(const Table& table, std::span<const std::size_t> row_indexes) {
  Table result;
  result.columns = table.columns;
  result.row_count = row_indexes.size();
  result.data.reserve(table.data.size());
  for (const ColumnPtr& column : table.data) {
    result.data.push_back(gather_column(*column, row_indexes));
  }
  return result;
}

Table slice_rows(const Table& table, std::size_t first, std::size_t count) {
  if (first == 0 && count >= table.row_count) return table;
  // first is clamped before the subtraction, which would otherwise wrap round; first + count then
  // stays within the table. With 10 rows, (8, 5) gives 2 rows and (12, 5) gives none.
  first = std::min(first, table.row_count);
  count = std::min(count, table.row_count - first);
  Table result;
  result.columns = table.columns;
  result.row_count = count;
  for (const ColumnPtr& column : table.data) {
    auto part = std::make_shared<Column>();
    part->cells.assign(column->cells.begin() + static_cast<std::ptrdiff_t>(first),
                       column->cells.begin() + static_cast<std::ptrdiff_t>(first + count));
    // Text cells still point into the whole storage, so even a small slice keeps all of it alive.
    part->owners = column->owners;
    result.data.push_back(std::move(part));
  }
  return result;
}

}  // namespace rend
