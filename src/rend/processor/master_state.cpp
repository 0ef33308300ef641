// The master state and the steps on it that several requests take.
#include "processor/master_state.h"

#include <algorithm>
#include <utility>

namespace rend {
namespace {

constexpr std::string_view kUnnamedPrefix = "Unnamed";

}  // namespace

MasterState new_master_state(Table table) {
  MasterState state;
  state.source_table = table;  // the three tables share their columns
  state.working_table = table;
  state.current_table = std::move(table);
  return state;
}

std::vector<std::string> row_texts(const Table& table, std::size_t row_idx) {
  std::vector<CellValue> cells;
  cells.reserve(table.column_count());
  for (std::size_t col_idx = 0; col_idx < table.column_count(); ++col_idx) {
    cells.push_back(table.cell(row_idx, col_idx));
  }
  return header_names(cells, kUnnamedPrefix, 0);
}

Table header_row_table(const Table& source, std::uint64_t header_row) {
  // Tested first because header_row - 1 and row_count - header_row below are unsigned and would
  // wrap around.
  if (header_row < 1 || header_row > source.row_count) return source;
  const std::vector<std::string> names = row_texts(source, header_row - 1);
  // header_row counts from 1 and slices count from 0, so the same number is the first row after
  // the header. With 3 rows, header row 1 keeps 2 rows from index 1, and header row 3 keeps none.
  Table table = slice_rows(source, header_row, source.row_count - header_row);
  table.columns = unique_headers(names);
  return table;
}

void take_header_row(MasterState& state, std::uint64_t header_row, Table working,
                     Table current) noexcept {
  // Stored as given, even when it lies beyond the last row and the tables carry the file's own
  // header.
  state.header_row = header_row;
  state.working_table = std::move(working);
  state.current_table = std::move(current);
  // Selection and overrides are held by column name, and those names belong to the previous
  // header.
  state.selected_columns.clear();
  state.dtype_overrides.clear();
}

void set_header_row(MasterState& state, std::uint64_t header_row) {
  // Both tables are built before the state is touched, so a failure here leaves it as it was.
  Table current = header_row_table(state.source_table, header_row);
  Table working = current;
  take_header_row(state, header_row, std::move(working), std::move(current));
}

void select_columns(MasterState& state, std::vector<std::string> names) {
  // Projects from the working table, so a new selection replaces the last one instead of narrowing
  // it. It must come before `names` is moved away.
  state.current_table = project_columns(state.working_table, names);
  state.selected_columns = std::move(names);
}

bool all_columns_present(std::span<const std::string> names, std::span<const std::string> columns) {
  for (const std::string& name : names) {
    if (std::find(columns.begin(), columns.end(), name) == columns.end()) return false;
  }
  return true;
}

}  // namespace rend
