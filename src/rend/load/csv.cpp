// Reading comma- or tab-separated text (the reader's rules are in csv_reader.h). The one-thread
// reader's cells point into the decoded text itself; only quoted fields with doubled quotes are
// copied.
#include "load/csv.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/encoding.h"
#include "core/file_io.h"
#include "core/header_names.h"
#include "core/table.h"
#include "load/csv_reader.h"

namespace rend {

Result<Table> parse_delimited_one_thread(std::string text, char delimiter, std::string_view name) {
  if (!header_fits_budget(text, delimiter)) return fail(file_too_large(name));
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
  std::size_t expected_rows = line_breaks + 1;
  if (delimited_table_bytes(view, expected_rows, width) > memory_budget()) {
    // Quoted line breaks may make that bound far too high (a quoted cell of millions of line
    // breaks under thousands of columns): count the records themselves before refusing.
    RecordReader counter(view, delimiter, *unescaped, reader.position());
    expected_rows = 0;
    while (counter.skip()) ++expected_rows;
    if (delimited_table_bytes(view, expected_rows, width) > memory_budget()) {
      return fail(file_too_large(name));
    }
  }
  std::vector<std::vector<CellValue>> cells(width);
  for (auto& column : cells) column.reserve(expected_rows);
  std::size_t rows = 0;
  while (reader.next(fields, RecordReader::kNoLimit, width)) {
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
  // unique_headers made every name distinct, so every column is the first of its name and is
  // coerced in place (a lookup by name per column would be quadratic in wide files).
  for (std::size_t col_idx = 0; col_idx < width; ++col_idx)
    coerce_numeric_column_at(table, col_idx);
  return table;
}

Result<Table> parse_delimited(std::string text, char delimiter, std::string_view name) {
  // Below this size the one-thread reader is done before threads would have started.
  constexpr std::size_t kPiecesFrom = std::size_t{8} << 20;
  if (text.size() < kPiecesFrom) {
    return parse_delimited_one_thread(std::move(text), delimiter, name);
  }
  return parse_delimited_in_pieces(std::move(text), delimiter, PieceOptions{.column_bytes = 256},
                                   name);
}

bool delimited_file_fits_budget(const std::filesystem::path& path) {
  constexpr std::size_t kChunk = std::size_t{1} << 20;
  Result<OpenedFile> opened = open_regular_file(path);
  if (!opened) return true;
  std::string chunk(kChunk, '\0');
  std::size_t scale = 1;                    // file bytes per text byte, at least
  std::optional<std::uint64_t> line_start;  // the first line's, once the empty lines are passed
  for (std::uint64_t at = 0;; at += chunk.size()) {
    const ssize_t got = ::pread(opened->file.get(), chunk.data(), kChunk, static_cast<off_t>(at));
    if (got <= 0) return true;  // the end, or a failure the reader will name
    chunk.resize(static_cast<std::size_t>(got));
    const std::string_view view = chunk;
    if (at == 0 && (view.starts_with("\xFF\xFE") || view.starts_with("\xFE\xFF"))) scale = 2;
    std::size_t from = 0;
    if (!line_start) {
      from = std::min(view.find_first_not_of("\r\n"), view.size());
      if (from < view.size()) line_start = at + from;
    }
    const std::size_t line_break = std::min(view.find('\n', from), view.find('\r', from));
    const std::uint64_t first_line =
        line_start ? at + std::min(line_break, view.size()) - *line_start : 0;
    const std::size_t bytes = saturating_sum(
        static_cast<std::size_t>(opened->size / scale),
        saturating_product(static_cast<std::size_t>(first_line / scale), kHeaderCopies));
    if (bytes > memory_budget()) return false;
    if (line_start && line_break != std::string_view::npos) return true;
  }
}

Result<Table> load_delimited(const std::filesystem::path& path, char delimiter) {
  if (!delimited_file_fits_budget(path)) return fail(file_too_large(path.native()));
  auto text = detect_and_decode_text(path);
  if (!text) return std::unexpected(std::move(text.error()));
  return parse_delimited(std::move(*text), delimiter, path.native());
}

}  // namespace rend
