#pragma once
// Tables written as JSON literals for unit tests: {"A": [1, "x", null], "B": [...]}, one list of
// cells per column, in column order. Strings become text cells, numbers keep their form
// (unsigned, signed, float), lists and objects become text cells holding their compact JSON text.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"

namespace rend {

// The JSON library's value, as the request layer names it; the tests write cells and tables with
// it.
using Json = nlohmann::ordered_json;

// A cell as the JSON value it stands for (a text as a string, numbers keeping their kind).
inline Json cell_to_json(const CellValue& cell) {
  switch (cell.kind()) {
    case CellKind::kNull:
      return nullptr;
    case CellKind::kBool:
      return cell.as_bool();
    case CellKind::kUint:
      return cell.as_uint();
    case CellKind::kInt:
      return cell.as_int();
    case CellKind::kFloat:
      return cell.as_float();
    case CellKind::kText:
      return std::string(cell.as_text());
  }
  return nullptr;
}

}  // namespace rend

namespace rend::testing {

// One cell written as JSON: strings become text cells, numbers keep their form, lists and objects
// become their compact text.
inline void push_json_cell(ColumnBuilder& builder, const Json& cell) {
  if (cell.is_null()) {
    builder.push(CellValue::null());
  } else if (cell.is_boolean()) {
    builder.push(CellValue::boolean(cell.get<bool>()));
  } else if (cell.is_number_unsigned()) {
    builder.push(CellValue::uint(cell.get<std::uint64_t>()));
  } else if (cell.is_number_integer()) {
    builder.push(CellValue::sint(cell.get<std::int64_t>()));
  } else if (cell.is_number_float()) {
    builder.push(CellValue::real(cell.get<double>()));
  } else if (cell.is_string()) {
    builder.push_text(cell.get<std::string>());
  } else {
    builder.push_text(cell.dump());
  }
}

inline ColumnPtr column_from_json(const Json& cells) {
  ColumnBuilder builder(cells.size());
  for (const Json& cell : cells) push_json_cell(builder, cell);
  return builder.finish();
}

// `rows` is a JSON list of rows, each a list of one cell per column.
inline Table table_from_rows(const std::vector<std::string>& names, const Json& rows) {
  Table table;
  table.row_count = rows.size();
  for (std::size_t col_idx = 0; col_idx < names.size(); ++col_idx) {
    ColumnBuilder builder(rows.size());
    for (const Json& row : rows) push_json_cell(builder, row.at(col_idx));
    table.add_column(names[col_idx], builder.finish());
  }
  return table;
}

inline Table table_from_json(std::string_view text) {
  const Json columns = Json::parse(text);
  Table table;
  bool first = true;
  for (const auto& [name, cells] : columns.items()) {
    if (first) table.row_count = cells.size();
    first = false;
    table.add_column(name, column_from_json(cells));
  }
  return table;
}

// A one-column table named "c".
inline Table column_table(std::string_view cells) {
  Table table;
  const Json json = Json::parse(cells);
  table.row_count = json.size();
  table.add_column("c", column_from_json(json));
  return table;
}

inline Json column_json(const Table& table, std::size_t col_idx) {
  Json out = Json::array();
  for (const CellValue& cell : table.column(col_idx).cells) out.push_back(cell_to_json(cell));
  return out;
}

// The table in the form table_from_json reads (a repeated name keeps the later column).
inline Json table_json(const Table& table) {
  Json out = Json::object();
  for (std::size_t col_idx = 0; col_idx < table.column_count(); ++col_idx) {
    out[table.columns[col_idx]] = column_json(table, col_idx);
  }
  return out;
}

}  // namespace rend::testing
