#pragma once
// Tables written as JSON literals for the query tests: numbers keep their kind (unsigned, signed,
// float), strings become text cells, arrays and objects JSON cells.
#include <string>
#include <string_view>
#include <vector>

#include "core/table.h"
#include "core/test_tables.h"

namespace rend::testing {

// `rows` is a JSON list of rows, each a list of one cell per column.
inline Table table_of(std::vector<std::string> columns, std::string_view rows) {
  return table_from_rows(columns, Json::parse(rows));
}

// One column named "c".
inline Table column_of(std::string_view cells) {
  const Json parsed = Json::parse(cells);
  Json rows = Json::array();
  for (const Json& cell : parsed) rows.push_back(Json::array({cell}));
  return table_of({"c"}, rows.dump());
}

// The rows as compact JSON, kinds visible: 3.0 for a float, 3 for an integer.
inline std::string rows_text(const Table& table) {
  Json rows = Json::array();
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    Json row = Json::array();
    for (std::size_t col_idx = 0; col_idx < table.column_count(); ++col_idx) {
      row.push_back(cell_to_json(table.cell(row_idx, col_idx)));
    }
    rows.push_back(std::move(row));
  }
  return rows.dump();
}

// Sales by region and year, for whole queries.
inline Table sales_table() {
  return table_of(
      {"Region", "Year", "Sales"},
      R"([["N", 2020, 10], ["S", 2020, 5], ["N", 2021, 7], ["S", 2021, 1], ["E", 2020, 2],
                      ["W", 2021, 8], ["W", 2020, 1]])");
}

// The same text for an expected literal.
inline std::string json_text(std::string_view literal) { return Json::parse(literal).dump(); }

}  // namespace rend::testing
