// Arbitrary text as a query over a small table whose columns mix every kind of cell (numbers of
// the three forms, numeric and other texts, white space around numbers, NaN words, booleans,
// nulls, JSON values). Besides not crashing, a query that groups nothing must keep the columns
// and return a subset of the rows, and ORDER BY alone must return every row exactly once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "processor/fields.h"
#include "query/order.h"
#include "query/query.h"

namespace {

constexpr std::string_view kCells[] = {"1", "10",  " 5 ", "nan", "-inf",  "abc", "ABC",   "",
                                       " ", "1e1", "1a",  "é",   "a | b", "'x'", "\"y\"", "0"};

rend::Table make_table() {
  rend::Table table;
  table.row_count = 48;
  const char* names[] = {"a", "b", "c", "id"};
  for (std::size_t col_idx = 0; col_idx < 4; ++col_idx) {
    rend::ColumnBuilder builder(table.row_count);
    for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
      const std::size_t pick = (row_idx * (col_idx * 7 + 3) + col_idx) % 24;
      if (col_idx == 3) {
        builder.push(rend::CellValue::uint(row_idx));
      } else if (pick < 16) {
        builder.push_text(kCells[pick]);
      } else if (pick == 16) {
        builder.push(rend::CellValue::null());
      } else if (pick == 17) {
        builder.push(rend::CellValue::boolean(row_idx % 2 == 0));
      } else if (pick == 18) {
        builder.push(rend::CellValue::sint(-static_cast<std::int64_t>(row_idx)));
      } else if (pick == 19) {
        builder.push(rend::CellValue::real(static_cast<double>(row_idx) / 4 - 3));
      } else if (pick == 20) {
        builder.push(rend::CellValue::real(-0.0));
      } else if (pick == 21) {
        builder.push_json(rend::Json::array({1, "x"}));
      } else {
        builder.push(rend::CellValue::uint(row_idx % 5));
      }
    }
    table.add_column(names[col_idx], builder.finish());
  }
  return table;
}

std::vector<std::uint64_t> sorted_ids(const rend::Table& table) {
  const std::size_t id_col = *table.find("id");
  std::vector<std::uint64_t> ids;
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    ids.push_back(table.cell(row_idx, id_col).as_uint());
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const rend::Table table = make_table();
  const rend::Json request = rend::Json::parse(data, data + size, nullptr, false);
  if (request.is_discarded()) return 0;
  const rend::GroupSettings settings = rend::read_group_settings(request);
  const rend::Result<rend::Table> result = rend::run_query(table, settings);
  if (result && settings.group_by.empty()) {
    if (result->columns != table.columns || result->row_count > table.row_count) std::abort();
  }
  const rend::Result<rend::Table> ordered = rend::apply_order_by(table, settings.order_by);
  if (ordered && sorted_ids(*ordered) != sorted_ids(table)) std::abort();
  return 0;
}
