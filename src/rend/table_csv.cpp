// Choosing the loader by extension, and reading comma- or tab-separated text (the reader's rules
// are in table_csv_reader.h). The one-thread reader's cells point into the decoded text itself;
// only quoted fields with doubled quotes are copied.
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "encoding.h"
#include "table.h"
#include "table_csv_reader.h"

namespace rend {

namespace {

constexpr std::string_view kUnsupportedType = "Unsupported file type: .";

std::string lower_extension(std::string_view extension) {
  bool ascii = true;
  for (const char c : extension) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string lowered;
  if (ascii) {
    for (char c : extension) lowered += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return lowered;
  }
  // An extension that is not valid UTF-8 counts as empty.
  if (!is_valid_utf8(extension)) return {};
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(extension.data(), static_cast<int32_t>(extension.size())));
  unicode.toLower(icu::Locale::getRoot());
  unicode.toUTF8String(lowered);
  return lowered;
}

}  // namespace

std::string file_extension(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return lower_extension(std::string_view(name).substr(dot + 1));
}

// Worked example: A, A_1, A gives A, A_1, A_2, and A, A, A_1 gives A, A_2, A_1: a generated
// name skips every name of the input and every name generated before it, so that each column
// can be found by its name.
std::vector<std::string> unique_headers(std::span<const std::string> names) {
  std::unordered_set<std::string> taken(names.begin(), names.end());
  if (taken.size() == names.size()) return {names.begin(), names.end()};
  std::unordered_map<std::string, std::size_t> next_number;  // per repeated name
  std::unordered_set<std::string> seen;
  std::vector<std::string> result;
  result.reserve(names.size());
  for (const std::string& name : names) {
    if (seen.insert(name).second) {
      result.push_back(name);
      continue;
    }
    std::size_t& number = next_number[name];
    std::string generated;
    do {
      generated = name + "_" + std::to_string(++number);
    } while (!taken.insert(generated).second);
    result.push_back(std::move(generated));
  }
  return result;
}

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

Result<Table> load_table(const std::filesystem::path& path, std::optional<std::string_view> sheet) {
  if (path.native().find('\0') != std::string::npos) return fail(std::string(kPathHasNul));
  const std::string extension = file_extension(path);
  if (extension == "csv") return load_delimited(path, ',');
  if (extension == "tsv" || extension == "txt") return load_delimited(path, '\t');
  if (extension == "xls" || extension == "xlsx" || extension == "xlsm" || extension == "xlsb") {
    return load_workbook(path, sheet, extension);
  }
  return fail(std::string(kUnsupportedType) + extension);
}

}  // namespace rend
