#pragma once
// Tables: a list of column names plus one shared, immutable Column per name, and the column rules
// every back-end operation applies to them (type inference, numeric coercion, projection, row
// slices and gathers).
//
// Copies of a table share its columns; an operation that changes a column builds a new Column and
// swaps the pointer (copy on write), so the three tables of the master state cost one set of
// cells. Text cells point into string storage owned by the column (`Column::owners`), for a
// loaded csv usually the decoded file text itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/column.h"

namespace rend {

struct Table {
  std::vector<std::string> columns;  // names, in order
  std::vector<ColumnPtr> data;       // one per name, each holding row_count cells
  std::size_t row_count = 0;

  std::size_t column_count() const { return columns.size(); }
  // First column with exactly this name.
  std::optional<std::size_t> find(std::string_view name) const;
  const CellValue& cell(std::size_t row_idx, std::size_t col_idx) const {
    return data[col_idx]->cells[row_idx];
  }
  const Column& column(std::size_t col_idx) const { return *data[col_idx]; }
  // Appends a column (name and cells). The column must hold row_count cells.
  void add_column(std::string name, ColumnPtr column);
};

// Column type codes and their names as replies carry them.
enum class Dtype : std::uint8_t { kFloat64 = 0, kDatetime = 1, kBool = 2, kObject = 3 };
std::string_view dtype_name(Dtype dtype);

Dtype infer_dtype(std::span<const CellValue> cells);
// In place on `table`; true when the column was found and inferred float64 (and so coerced).
bool coerce_numeric_column(Table& table, std::string_view name);
// The same for the column at `col_idx` (< column_count()), without a lookup by name.
bool coerce_numeric_column_at(Table& table, std::size_t col_idx);
Table clone_table(const Table& table);
// Every name must be a column of the table (callers check).
Table project_columns(const Table& table, std::span<const std::string> names);
void add_constant_column(Table& table, std::string_view name, std::string_view text);
// Rows [first, first + count) kept, in order; columns shared where possible.
Table slice_rows(const Table& table, std::size_t first, std::size_t count);
// The rows whose indexes are listed, in that order (a gather per column).
Table gather_rows(const Table& table, std::span<const std::size_t> row_indexes);

}  // namespace rend
