// Arbitrary bytes as a delimited data file: decoding, then the record reader. The first byte
// chooses the delimiter (odd: tab, even: comma; seeds start with the delimiter itself), the rest
// is the file's content.
//
// Besides not crashing, the decoders must always give valid UTF-8, hand valid UTF-8 back
// unchanged, the table must be rectangular, and the reader in pieces (cut every few bytes) must
// give the one-thread reader's cells.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "encoding.h"
#include "table.h"
#include "table_csv_reader.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

void check_decoders(std::string_view bytes, const std::string& text) {
  check(rend::is_valid_utf8(text));
  const std::string lossy = rend::decode_utf8_lossy(bytes);
  check(rend::is_valid_utf8(lossy));
  check(rend::is_valid_utf8(bytes) == (lossy == bytes));
  check(rend::is_valid_utf8(rend::decode_utf16(bytes, true)));
  check(rend::is_valid_utf8(rend::decode_utf16(bytes, false)));
  check(rend::is_valid_utf8(rend::decode_windows_1251(bytes)));
}

void check_table(const rend::Table& table) {
  check(table.data.size() == table.columns.size());
  for (const rend::ColumnPtr& column : table.data) {
    check(column != nullptr && column->cells.size() == table.row_count);
    for (const rend::CellValue& cell : column->cells) {
      if (cell.is_text()) check(rend::is_valid_utf8(cell.as_text()));
    }
  }
}

bool same_cell(const rend::CellValue& a, const rend::CellValue& b) {
  if (a.kind() != b.kind()) return false;
  if (a.is_text()) return a.as_text() == b.as_text();
  return a.is_null() || a.as_uint() == b.as_uint();
}

void check_pieces(const std::string& text, char delimiter, std::size_t piece_bytes) {
  const rend::Result<rend::Table> one = rend::parse_delimited_one_thread(text, delimiter);
  const rend::Result<rend::Table> pieces =
      rend::parse_delimited_in_pieces(text, delimiter, {piece_bytes, 2});
  check(one.has_value() && pieces.has_value());
  check(one->columns == pieces->columns && one->row_count == pieces->row_count);
  for (std::size_t col_idx = 0; col_idx < one->column_count(); ++col_idx) {
    for (std::size_t row_idx = 0; row_idx < one->row_count; ++row_idx) {
      check(same_cell(one->cell(row_idx, col_idx), pieces->cell(row_idx, col_idx)));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char delimiter = (data[0] & 1) != 0 ? '\t' : ',';
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string text = rend::decode_text_bytes(std::string(bytes));
  check_decoders(bytes, text);
  check_pieces(text, delimiter, 1 + data[0] % 16);
  const rend::Result<rend::Table> table = rend::parse_delimited(std::move(text), delimiter);
  if (table) check_table(*table);
  return 0;
}
