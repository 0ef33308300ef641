// The xlsx writer: one worksheet "Sheet1" with the header row and the table's rows, no formats.
//
// How it is built: the limits of the format are checked first, over the whole table, so that a
// refused cell leaves nothing on disk. The worksheet XML is then generated row by row and
// deflated as it goes (only the compressed part is kept in memory); libzip stores that part as
// it is, together with the small fixed parts, in a temporary file beside the target, which is
// finally moved into place. Texts are written as inline strings, so no table of distinct strings
// has to be built. Numbers are written with the shortest digits that read back as the same
// double, independent of the process locale.
#include "write/xlsx.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/ascii.h"
#include "core/utf8.h"
#include "write/temp_file.h"

namespace rend {
namespace {

constexpr std::size_t kMaxSheetRows = 1048576;  // the header row counts
constexpr std::size_t kMaxSheetColumns = 16384;
constexpr std::size_t kMaxTextChars = 32767;   // Unicode scalar values
constexpr std::size_t kXmlChunk = 256 * 1024;  // XML generated before each deflate call
constexpr int kDeflateLevel = 1;

constexpr std::string_view kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>)"
    R"(<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"
    R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"
    R"(</Types>)";

constexpr std::string_view kRootRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view kWorkbook =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<bookViews><workbookView/></bookViews>)"
    R"(<sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>)"
    R"(</workbook>)";

constexpr std::string_view kWorkbookRels =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(</Relationships>)";

constexpr std::string_view kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/><family val="2"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill>)"
    R"(<fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

constexpr std::string_view kSheetStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheetData>)";
constexpr std::string_view kSheetEnd = "</sheetData></worksheet>";

// --- limits ----------------------------------------------------------------------------------

std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) {
    // Every byte except UTF-8 continuation bytes starts a scalar value.
    if ((static_cast<unsigned char>(byte) & 0xC0) != 0x80) ++count;
  }
  return count;
}

bool text_too_long(std::string_view text) {
  return text.size() > kMaxTextChars && scalar_count(text) > kMaxTextChars;
}

// Why a cell is refused, or nothing when it is written (or left empty, which is never refused).
// `sheet_row` counts the header row as 0.
std::optional<std::string_view> refusal(std::string_view text, bool written, std::size_t sheet_row,
                                        std::size_t col_idx) {
  if (!written) return std::nullopt;
  if (sheet_row >= kMaxSheetRows || col_idx >= kMaxSheetColumns) return kExcelLimits;
  if (text_too_long(text)) return kExcelStringLimit;
  return std::nullopt;
}

struct Refused {
  std::size_t sheet_row;
  std::size_t col_idx;
  std::string_view message;
};

// The first refused cell of one column, counting the header as sheet row 0.
std::optional<Refused> first_refused_in_column(const Table& table, std::size_t col_idx) {
  const std::string& name = table.columns[col_idx];
  if (auto why = refusal(name, !name.empty(), 0, col_idx)) return Refused{0, col_idx, *why};
  const bool beyond_columns = col_idx >= kMaxSheetColumns;
  const auto& cells = table.column(col_idx).cells;
  for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
    const CellValue& cell = cells[row_idx];
    const std::size_t sheet_row = row_idx + 1;
    std::optional<std::string_view> why;
    switch (cell.kind()) {
      case CellKind::kNull:
        break;
      case CellKind::kText:
        why = refusal(cell.as_text(), !cell.as_text().empty(), sheet_row, col_idx);
        break;
      default:
        if (beyond_columns || sheet_row >= kMaxSheetRows) why = kExcelLimits;
        break;
    }
    if (why) return Refused{sheet_row, col_idx, *why};
  }
  return std::nullopt;
}

// The message of the first cell the sheet would refuse, in the order cells are written (row by
// row, left to right), or nothing.
std::optional<std::string_view> first_refusal(const Table& table) {
  std::optional<Refused> first;
  for (std::size_t col_idx = 0; col_idx < table.column_count(); ++col_idx) {
    const auto refused = first_refused_in_column(table, col_idx);
    if (!refused) continue;
    if (!first || refused->sheet_row < first->sheet_row) first = refused;
    if (first->sheet_row == 0) break;  // no later column can come first
  }
  if (!first) return std::nullopt;
  return first->message;
}

// --- worksheet XML ---------------------------------------------------------------------------

std::string column_letters(std::size_t col_idx) {
  std::string letters;
  std::size_t number = col_idx + 1;
  while (number > 0) {
    const std::size_t digit = (number - 1) % 26;
    letters.insert(letters.begin(), static_cast<char>('A' + digit));
    number = (number - 1) / 26;
  }
  return letters;
}

bool is_hex(char byte) { return hex_digit_value(byte) >= 0; }

// "_x" + four hex digits + "_" is how the format escapes characters that XML cannot hold, so a
// text that holds such a sequence literally has its underscore escaped ("_x005F_").
bool starts_escape_sequence(std::string_view text, std::size_t pos) {
  return pos + 7 <= text.size() && text[pos + 1] == 'x' && is_hex(text[pos + 2]) &&
         is_hex(text[pos + 3]) && is_hex(text[pos + 4]) && is_hex(text[pos + 5]) &&
         text[pos + 6] == '_';
}

void append_escape(std::string& out, unsigned code) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
  out += '_';
}

// Text content of a <t> element: markup characters as entities, control characters and the two
// non-characters U+FFFE/U+FFFF in the format's "_xHHHH_" form, invalid UTF-8 as U+FFFD.
void append_xml_text(std::string& out, std::string_view text) {
  std::size_t pos = 0;
  std::size_t run_start = 0;
  const auto flush_run = [&] { out.append(text.data() + run_start, pos - run_start); };
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte >= 0x80) {
      const std::size_t length = utf8_sequence_length(text, pos);
      const bool non_character = length == 3 && byte == 0xEF &&
                                 static_cast<unsigned char>(text[pos + 1]) == 0xBF &&
                                 static_cast<unsigned char>(text[pos + 2]) >= 0xBE;
      if (length != 0 && !non_character) {
        pos += length;
        continue;
      }
      flush_run();
      if (non_character) {
        append_escape(out, 0xFF00u | static_cast<unsigned char>(text[pos + 2]));
        pos += 3;
      } else {
        out += "\xEF\xBF\xBD";
        ++pos;
      }
      run_start = pos;
      continue;
    }
    const char* entity = nullptr;
    switch (byte) {
      case '&':
        entity = "&amp;";
        break;
      case '<':
        entity = "&lt;";
        break;
      case '>':
        entity = "&gt;";
        break;
      case '_':
        if (starts_escape_sequence(text, pos)) entity = "_x005F_";
        break;
      default:
        break;
    }
    const bool control = byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
    if (entity == nullptr && !control) {
      ++pos;
      continue;
    }
    flush_run();
    if (control) {
      append_escape(out, byte);
    } else {
      out += entity;
    }
    ++pos;
    run_start = pos;
  }
  flush_run();
}

bool needs_space_preserve(std::string_view text) {
  const auto is_space = [](char byte) {
    return byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r';
  };
  return is_space(text.front()) || is_space(text.back()) ||
         text.find_first_of("\t\n\r") != std::string_view::npos;
}

// Shortest round-trip digits, with an upper-case exponent when the value needs one. Negative
// zero is written "-0.0": readers take "-0" for the integer 0 and lose the sign.
void append_xml_number(std::string& out, double value) {
  if (value == 0 && std::signbit(value)) {
    out += "-0.0";
    return;
  }
  char buffer[32];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  for (char* at = buffer; at != result.ptr; ++at) {
    if (*at == 'e') *at = 'E';
  }
  out.append(buffer, result.ptr);
}

// A deflated part, kept in fixed blocks so that it grows without ever being copied.
class CompressedPart {
 public:
  static constexpr std::size_t kBlockSize = 1 << 20;

  // Free space at the end, a new block when the last one is full.
  std::span<char> room() {
    if (blocks_.empty() || last_used_ == kBlockSize) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
      last_used_ = 0;
    }
    return {blocks_.back().get() + last_used_, kBlockSize - last_used_};
  }
  void commit(std::size_t count) { last_used_ += count; }
  std::size_t compressed_size() const {
    return blocks_.empty() ? 0 : (blocks_.size() - 1) * kBlockSize + last_used_;
  }
  // Copies up to `count` bytes from `offset` into `out`; the number copied.
  std::size_t read(std::size_t offset, char* out, std::size_t count) const {
    std::size_t copied = 0;
    const std::size_t total = compressed_size();
    while (copied < count && offset < total) {
      const std::size_t in_block = offset % kBlockSize;
      const std::size_t chunk = std::min({count - copied, kBlockSize - in_block, total - offset});
      std::memcpy(out + copied, blocks_[offset / kBlockSize].get() + in_block, chunk);
      copied += chunk;
      offset += chunk;
    }
    return copied;
  }

  std::uint64_t size = 0;  // uncompressed
  std::uint32_t crc = 0;

 private:
  std::vector<std::unique_ptr<char[]>> blocks_;
  std::size_t last_used_ = 0;
};

// Generates the worksheet XML in chunks and deflates each chunk as soon as it is complete.
class SheetWriter {
 public:
  explicit SheetWriter(const Table& table) : table_(table) {
    const std::size_t letter_count = std::min(table.column_count(), kMaxSheetColumns);
    letters_.reserve(letter_count);
    for (std::size_t col_idx = 0; col_idx < letter_count; ++col_idx) {
      letters_.push_back(column_letters(col_idx));
    }
    stream_.zalloc = Z_NULL;
    stream_.zfree = Z_NULL;
    stream_.opaque = Z_NULL;
  }
  SheetWriter(const SheetWriter&) = delete;
  SheetWriter& operator=(const SheetWriter&) = delete;
  ~SheetWriter() {
    if (stream_open_) deflateEnd(&stream_);
  }

  Result<CompressedPart> run() {
    if (deflateInit2(&stream_, kDeflateLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
      return fail("Cannot start compressing the worksheet");
    }
    stream_open_ = true;
    xml_.reserve(kXmlChunk + 64 * 1024);
    xml_ += kSheetStart;
    append_header();
    const std::size_t last_row = std::min(table_.row_count, kMaxSheetRows - 1);
    for (std::size_t row_idx = 0; row_idx < last_row; ++row_idx) {
      append_row(row_idx);
      if (xml_.size() >= kXmlChunk) {
        if (auto done = deflate_chunk(Z_NO_FLUSH); !done) return std::unexpected(done.error());
      }
    }
    xml_ += kSheetEnd;
    if (auto done = deflate_chunk(Z_FINISH); !done) return std::unexpected(done.error());
    return std::move(part_);
  }

 private:
  void begin_cell(std::size_t col_idx) {
    if (!row_open_) {
      xml_ += "<row r=\"";
      xml_.append(row_number_, row_number_length_);
      xml_ += "\">";
      row_open_ = true;
    }
    xml_ += "<c r=\"";
    xml_ += letters_[col_idx];
    xml_.append(row_number_, row_number_length_);
    xml_ += '"';
  }

  void start_row(std::size_t sheet_row) {
    const auto result = std::to_chars(row_number_, row_number_ + sizeof row_number_, sheet_row + 1);
    row_number_length_ = static_cast<std::size_t>(result.ptr - row_number_);
    row_open_ = false;
  }

  void end_row() {
    if (row_open_) xml_ += "</row>";
  }

  void append_text_cell(std::size_t col_idx, std::string_view text) {
    if (text.empty()) return;
    begin_cell(col_idx);
    xml_ += needs_space_preserve(text) ? R"( t="inlineStr"><is><t xml:space="preserve">)"
                                       : R"( t="inlineStr"><is><t>)";
    append_xml_text(xml_, text);
    xml_ += "</t></is></c>";
  }

  void append_header() {
    start_row(0);
    for (std::size_t col_idx = 0; col_idx < letters_.size(); ++col_idx) {
      append_text_cell(col_idx, table_.columns[col_idx]);
    }
    end_row();
  }

  void append_row(std::size_t row_idx) {
    start_row(row_idx + 1);
    for (std::size_t col_idx = 0; col_idx < letters_.size(); ++col_idx) {
      const CellValue& cell = table_.cell(row_idx, col_idx);
      switch (cell.kind()) {
        case CellKind::kNull:
          break;
        case CellKind::kBool:
          begin_cell(col_idx);
          xml_ += cell.as_bool() ? R"( t="b"><v>1</v></c>)" : R"( t="b"><v>0</v></c>)";
          break;
        case CellKind::kUint:
        case CellKind::kInt:
        case CellKind::kFloat:
          begin_cell(col_idx);
          xml_ += "><v>";
          append_xml_number(xml_, cell.number());
          xml_ += "</v></c>";
          break;
        case CellKind::kText:
          append_text_cell(col_idx, cell.as_text());
          break;
      }
    }
    end_row();
  }

  Result<void> deflate_chunk(int flush) {
    part_.crc = static_cast<std::uint32_t>(
        crc32_z(part_.crc, reinterpret_cast<const Bytef*>(xml_.data()), xml_.size()));
    part_.size += xml_.size();
    stream_.next_in = reinterpret_cast<Bytef*>(xml_.data());
    stream_.avail_in = static_cast<uInt>(xml_.size());
    int status = Z_OK;
    do {
      const std::span<char> room = part_.room();
      stream_.next_out = reinterpret_cast<Bytef*>(room.data());
      stream_.avail_out = static_cast<uInt>(room.size());
      status = deflate(&stream_, flush);
      if (status == Z_STREAM_ERROR) return fail("Cannot compress the worksheet");
      part_.commit(room.size() - stream_.avail_out);
    } while (stream_.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
    xml_.clear();
    return {};
  }

  const Table& table_;
  std::vector<std::string> letters_;
  std::string xml_;
  char row_number_[24] = {};
  std::size_t row_number_length_ = 0;
  bool row_open_ = false;
  z_stream stream_{};
  bool stream_open_ = false;
  CompressedPart part_;
};

// --- the package -----------------------------------------------------------------------------

struct PartReader {
  const CompressedPart* part;
  std::size_t offset;
};

// A libzip source handing over an already deflated part: its stat names the compression, so
// libzip stores the bytes as they are instead of compressing them again.
zip_int64_t compressed_source(void* userdata, void* data, zip_uint64_t length,
                              zip_source_cmd_t command) {
  auto* reader = static_cast<PartReader*>(userdata);
  switch (command) {
    case ZIP_SOURCE_OPEN:
      reader->offset = 0;
      return 0;
    case ZIP_SOURCE_READ: {
      const std::size_t count =
          reader->part->read(reader->offset, static_cast<char*>(data), length);
      reader->offset += count;
      return static_cast<zip_int64_t>(count);
    }
    case ZIP_SOURCE_CLOSE:
      return 0;
    case ZIP_SOURCE_STAT: {
      auto* stat = static_cast<zip_stat_t*>(data);
      zip_stat_init(stat);
      stat->size = reader->part->size;
      stat->comp_size = reader->part->compressed_size();
      stat->comp_method = ZIP_CM_DEFLATE;
      stat->crc = reader->part->crc;
      stat->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
      return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(nullptr, data, length);
    case ZIP_SOURCE_FREE:
      delete reader;
      return 0;
    case ZIP_SOURCE_SUPPORTS:
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
      return -1;
  }
}

Result<void> add_part(zip_t* archive, const char* name, zip_source_t* source) {
  if (source == nullptr) return fail(zip_strerror(archive));
  const zip_int64_t index = zip_file_add(archive, name, source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    return fail(zip_strerror(archive));
  }
  return {};
}

Result<void> write_package(const std::filesystem::path& path, const CompressedPart& sheet) {
  int error_code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error_code);
  if (archive == nullptr) {
    zip_error_t error;
    zip_error_init_with_code(&error, error_code);
    std::string message = zip_error_strerror(&error);
    zip_error_fini(&error);
    return fail(std::move(message));
  }
  const auto fixed = [&](const char* name, std::string_view text) {
    return add_part(archive, name, zip_source_buffer(archive, text.data(), text.size(), 0));
  };
  Result<void> added = fixed("[Content_Types].xml", kContentTypes);
  if (added) added = fixed("_rels/.rels", kRootRels);
  if (added) added = fixed("xl/workbook.xml", kWorkbook);
  if (added) added = fixed("xl/_rels/workbook.xml.rels", kWorkbookRels);
  if (added) added = fixed("xl/styles.xml", kStyles);
  if (added) {
    auto* reader = new PartReader{&sheet, 0};
    zip_source_t* source = zip_source_function(archive, compressed_source, reader);
    if (source == nullptr) delete reader;
    added = add_part(archive, "xl/worksheets/sheet1.xml", source);
  }
  if (!added) {
    zip_discard(archive);
    return added;
  }
  if (zip_close(archive) != 0) {
    std::string message = zip_strerror(archive);
    zip_discard(archive);
    return fail(std::move(message));
  }
  return {};
}

}  // namespace

Result<SaveOutcome> write_xlsx(const Table& table, const std::filesystem::path& path,
                               Existing existing) {
  if (const auto refused = first_refusal(table)) return fail(std::string(*refused));
  SheetWriter writer(table);
  auto sheet = writer.run();
  if (!sheet) return std::unexpected(sheet.error());
  remove_stale_temps(path.parent_path());
  auto temp = TempFile::create_beside(path);
  if (!temp) return std::unexpected(file_create_error(path));
  auto written = write_package(temp->path(), *sheet);
  if (!written) return std::unexpected(written.error());
  temp->relock();
  return temp->move_to(path, existing);
}

}  // namespace rend
