// Arbitrary columns and operator values through the filter engine, the column sort and the column
// statistics. The first byte picks the operator; the first line after it holds the values
// (comma-separated, as a filter row's value text is split), every further line one cell: "~" a
// null, a line starting with "#" a number read from the rest, anything else a text.
//
// Besides crashes and sanitizer reports, it checks what must hold whatever the input: a filter
// keeps a subset of the rows in order or labels every row, and the sort returns every row once.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/cell_text.h"
#include "filters/engine.h"
#include "filters/stats.h"

namespace {

constexpr std::size_t kMaxRows = 2000;

void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

rend::Table input_table(const std::vector<std::string_view>& lines) {
  rend::ColumnBuilder cells;
  rend::ColumnBuilder ids;
  std::size_t rows = 0;
  for (std::size_t line_idx = 1; line_idx < lines.size() && rows < kMaxRows; ++line_idx, ++rows) {
    const std::string_view line = lines[line_idx];
    if (line == "~") {
      cells.push(rend::CellValue::null());
    } else if (line.starts_with('#')) {
      const auto number = rend::parse_number(line.substr(1));
      cells.push(number ? rend::CellValue::real(*number) : rend::CellValue::boolean(true));
    } else {
      cells.push_text(line);
    }
    ids.push(rend::CellValue::uint(rows));
  }
  rend::Table table;
  table.row_count = rows;
  table.add_column("c", cells.finish());
  table.add_column("id", ids.finish());
  return table;
}

// The kept rows are a subset of the input's, in input order.
void check_kept(const rend::Table& input, const rend::Table& result) {
  check(result.row_count <= input.row_count);
  const auto id_idx = result.find("id");
  check(id_idx.has_value());
  for (std::size_t row_idx = 1; row_idx < result.row_count; ++row_idx) {
    check(result.cell(row_idx - 1, *id_idx).as_uint() < result.cell(row_idx, *id_idx).as_uint());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const auto operators = rend::filter_operators();
  const std::string_view name = operators[data[0] % operators.size()].name;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string_view> lines = split(text, '\n');
  std::vector<std::string> values;
  for (std::string_view value : split(lines[0], ',')) {
    values.emplace_back(rend::trim_unicode(value));
  }
  const rend::Table table = input_table(lines);

  const rend::Table kept =
      rend::apply_filter(table, name, "c", values, nullptr, std::nullopt, "", "");
  check_kept(table, kept);
  const rend::Table labelled =
      rend::apply_filter(table, name, "c", values, nullptr, "out", "yes", "no");
  check(labelled.row_count <= table.row_count);
  check_kept(table, labelled);

  for (bool ascending : {true, false}) {
    const rend::Table sorted = rend::sort_rows_by_column(table, "c", ascending);
    check(sorted.row_count == table.row_count);
    std::vector<bool> seen(table.row_count);
    for (std::size_t row_idx = 0; row_idx < sorted.row_count; ++row_idx) {
      const std::uint64_t id = sorted.cell(row_idx, 1).as_uint();
      check(id < seen.size() && !seen[id]);
      seen[id] = true;
    }
  }

  const rend::ColumnInfo info = rend::column_stats(table, "c");
  check(info.unique_count <= table.row_count && info.null_count <= table.row_count);
  for (std::string_view target : {"text", "date", "numeric"}) {
    rend::Table converted = table;
    rend::convert_column(converted, "c", target);
    check(converted.row_count == table.row_count);
  }
  return 0;
}
