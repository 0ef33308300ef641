// Reading comma- or tab-separated text (the reader's rules are in csv_reader.h). The one-thread
// reader's cells point into the decoded text itself; only quoted fields with doubled quotes are
// copied.
#include "load/csv.h"

#include <cstring>

#include "core/encoding.h"
#include "core/table.h"
#include "load/csv_reader.h"

namespace rend {

Result<Table> parse_delimited_one_thread(std::string text, char delimiter) {
  auto owner = std::make_shared<const std::string>(std::move(text));
  auto unescaped = std::make_shared<StringArena>();
  const std::string_view view = *owner;
  RecordReader reader(view, delimiter, *unescaped);

  Table table;
  std::vector<std::string_view> fields;
  if (!reader.next(fields)) return table;  // an empty text: no columns, no rows
  {
    std::vector<std::string> names(fields.begin(), fields.end());
    table.columns = unique_headers(names);
  }
  const std::size_t width = table.columns.size();
  // Reserve by the number of line breaks: an upper bound on rows for files without quoted breaks.
  std::size_t line_breaks = 0;
  for (const char* at = view.data();
       (at = static_cast<const char*>(std::memchr(at, '\n', view.data() + view.size() - at))) !=
       nullptr;
       ++at) {
    ++line_breaks;
  }
  std::vector<std::vector<CellValue>> cells(width);
  for (auto& column : cells) column.reserve(line_breaks + 1);
  std::size_t rows = 0;
  while (reader.next(fields)) {
    const std::size_t present = std::min(fields.size(), width);
    for (std::size_t col_idx = 0; col_idx < present; ++col_idx) {
      cells[col_idx].push_back(CellValue::text_ref(fields[col_idx]));
    }
    for (std::size_t col_idx = present; col_idx < width; ++col_idx) {
      cells[col_idx].push_back(CellValue::null());
    }
    ++rows;
  }
  table.row_count = rows;
  table.data.reserve(width);
  for (auto& column_cells : cells) {
    auto column = std::make_shared<Column>();
    column->cells = std::move(column_cells);
    if (column->cells.capacity() > column->cells.size() + column->cells.size() / 4) {
      column->cells.shrink_to_fit();  // many quoted line breaks made the reservation too large
    }
    column->owners.push_back(owner);
    if (unescaped->bytes() != 0) column->owners.push_back(unescaped);
    table.data.push_back(std::move(column));
  }
  // Coercion looks columns up by name; unique_headers made every name distinct.
  for (const std::string& name : std::vector<std::string>(table.columns)) {
    coerce_numeric_column(table, name);
  }
  return table;
}

Result<Table> parse_delimited(std::string text, char delimiter) {
  // Below this size the one-thread reader is done before threads would have started.
  constexpr std::size_t kPiecesFrom = std::size_t{8} << 20;
  if (text.size() < kPiecesFrom) return parse_delimited_one_thread(std::move(text), delimiter);
  return parse_delimited_in_pieces(std::move(text), delimiter, PieceOptions{});
}

Result<Table> load_delimited(const std::filesystem::path& path, char delimiter) {
  auto text = detect_and_decode_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse_delimited(std::move(*text), delimiter);
}

}  // namespace rend
