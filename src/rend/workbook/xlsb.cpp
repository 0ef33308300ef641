// The xlsb reader: the same package layout as xlsx, with the workbook, shared strings, styles and
// sheets stored as binary records (a 1-2 byte type and a 1-4 byte length, each 7 bits a byte).
#include <map>

#include "core/utf8.h"
#include "workbook/bytes.h"
#include "workbook/ooxml.h"
#include "workbook/zip.h"

namespace rend {
namespace {

constexpr std::uint32_t kMaxRows = 1u << 20;
constexpr std::uint32_t kMaxCols = 1u << 14;

// Record types.
enum : std::uint32_t {
  kRowHeader = 0,
  kCellBlank = 1,
  kCellRk = 2,
  kCellError = 3,
  kCellBool = 4,
  kCellReal = 5,
  kCellText = 6,
  kCellSharedText = 7,
  kFormulaText = 8,
  kFormulaNumber = 9,
  kFormulaBool = 10,
  kFormulaError = 11,
  // The short forms leave out the column: each is one column right of the cell before it.
  kShortBlank = 12,
  kShortRk = 13,
  kShortError = 14,
  kShortBool = 15,
  kShortReal = 16,
  kShortText = 17,
  kShortSharedText = 18,
  kSharedStringItem = 19,
  kFormat = 44,
  kCellStyle = 47,
  kCellRichText = 62,
  kSheetDimension = 148,
  kSheetDataBegin = 145,
  kSheetDataEnd = 146,
  kWorkbookProperties = 153,
  kSheetEntry = 156,
  kCellStylesBegin = 617,
  kCellStylesEnd = 618,
};

// A length-prefixed UTF-16 string (a 32-bit count of code units) as UTF-8.
bool read_wide_string(ByteReader& reader, std::string& out, bool nullable = false) {
  out.clear();
  const std::uint32_t units = reader.u32();
  if (nullable && units == 0xFFFFFFFFu) return reader.ok();
  if (!reader.ok() || units > reader.left() / 2) return false;
  append_utf16(out, reader.bytes(std::size_t{units} * 2), true);
  return reader.ok();
}

// Feeds every record of a part to `handler.record(type, body)`, streaming; a record that does
// not end within the part, or a handler that returns false, fails the read.
template <typename Handler>
bool read_records(ZipPackage& package, std::uint64_t index, Handler& handler) {
  std::string pending;
  const bool streamed = package.stream(index, [&](std::string_view chunk) {
    pending.append(chunk);
    std::size_t used = 0;
    while (true) {
      std::size_t pos = used;
      auto byte_at = [&](std::size_t at) { return static_cast<unsigned char>(pending[at]); };
      if (pos >= pending.size()) break;
      std::uint32_t type = byte_at(pos) & 0x7F;
      if ((byte_at(pos++) & 0x80) != 0) {
        if (pos >= pending.size()) break;
        if ((byte_at(pos) & 0x80) != 0) return false;  // a type is at most two bytes
        type |= static_cast<std::uint32_t>(byte_at(pos++)) << 7;
      }
      std::size_t size = 0;
      int shift = 0;
      bool complete = false;
      while (pos < pending.size() && shift < 28) {
        const unsigned char byte = byte_at(pos++);
        size |= static_cast<std::size_t>(byte & 0x7F) << shift;
        shift += 7;
        if ((byte & 0x80) == 0) {
          complete = true;
          break;
        }
      }
      if (!complete) {
        if (shift >= 28) return false;  // a length is at most four bytes
        break;
      }
      if (size > pending.size() - pos) break;
      if (!handler.record(type, std::string_view(pending).substr(pos, size))) return false;
      used = pos + size;
    }
    pending.erase(0, used);
    return true;
  });
  return streamed && pending.empty();
}

struct WorkbookHandler {
  std::vector<std::string> names;
  std::vector<std::string> relationship_ids;
  bool date1904 = false;
  std::string text{};
  bool record(std::uint32_t type, std::string_view body) {
    ByteReader reader(body);
    if (type == kWorkbookProperties) {
      date1904 = (reader.u32() & 1) != 0;
    } else if (type == kSheetEntry) {
      reader.skip(8);  // visibility, tab id
      if (!read_wide_string(reader, text, true)) return false;
      relationship_ids.push_back(text);
      if (!read_wide_string(reader, text)) return false;
      names.push_back(text);
    }
    return true;
  }
};

struct SharedStringsHandler {
  SharedStrings* out;
  std::string text{};
  bool record(std::uint32_t type, std::string_view body) {
    if (type != kSharedStringItem) return true;
    ByteReader reader(body);
    reader.skip(1);  // rich text / phonetic flags
    if (!read_wide_string(reader, text)) return false;
    return out->add(text);
  }
};

struct StylesHandler {
  std::map<std::uint32_t, std::string> custom_formats;
  std::vector<std::uint32_t> xf_formats;
  bool in_cell_styles = false;
  std::string text{};
  bool record(std::uint32_t type, std::string_view body) {
    ByteReader reader(body);
    switch (type) {
      case kFormat: {
        const std::uint16_t id = reader.u16();
        if (!read_wide_string(reader, text)) return false;
        custom_formats[id] = text;
        break;
      }
      case kCellStylesBegin:
        in_cell_styles = true;
        break;
      case kCellStylesEnd:
        in_cell_styles = false;
        break;
      case kCellStyle:
        if (in_cell_styles) {
          reader.skip(2);  // parent style
          xf_formats.push_back(reader.u16());
        }
        break;
      default:
        break;
    }
    return true;
  }
};

struct SheetHandler {
  SheetCells& cells;
  const SharedStrings& strings;
  const std::vector<bool>& date_styles;
  bool in_sheet_data = false;
  std::uint32_t row = 0;
  std::uint32_t next_col = 0;
  std::string text{};

  bool record(std::uint32_t type, std::string_view body) {
    if (type == kSheetDataBegin) {
      in_sheet_data = true;
      return true;
    }
    if (type == kSheetDataEnd) {
      in_sheet_data = false;
      return true;
    }
    if (type == kSheetDimension) {
      ByteReader reader(body);
      const std::uint32_t first_row = reader.u32(), last_row = reader.u32();
      const std::uint32_t first_col = reader.u32(), last_col = reader.u32();
      if (reader.ok() && last_row >= first_row && last_col >= first_col) {
        cells.size_hint(last_row - first_row + 1, last_col - first_col + 1);
      }
      return true;
    }
    if (!in_sheet_data) return true;
    ByteReader reader(body);
    if (type == kRowHeader) {
      row = reader.u32();
      next_col = 0;
      return reader.ok() && row < kMaxRows;
    }
    if (type > kShortSharedText && type != kCellRichText) return true;
    const bool short_form = type >= kShortBlank && type <= kShortSharedText;
    const std::uint32_t col = short_form ? next_col : reader.u32();
    const std::uint32_t style = reader.u32() & 0xFFFFFF;
    if (!reader.ok() || col >= kMaxCols) return false;
    next_col = col + 1;
    if (short_form) type = type - kShortBlank + kCellBlank;
    if (type == kCellBlank) return true;
    const bool date_format = style < date_styles.size() && date_styles[style];
    WorkbookCell cell;
    switch (type) {
      case kCellRk:
        cell = rk_cell(reader.u32(), date_format);
        break;
      case kCellError:
      case kFormulaError:
        cell = WorkbookCell::make_error();
        break;
      case kCellBool:
      case kFormulaBool:
        cell = WorkbookCell::make_boolean(reader.u8() != 0);
        break;
      case kCellReal:
      case kFormulaNumber:
        cell = number_cell(reader.f64(), date_format);
        break;
      case kCellRichText:
        reader.skip(1);  // rich text / phonetic flags
        [[fallthrough]];
      case kCellText:
      case kFormulaText:
        if (!read_wide_string(reader, text)) return false;
        cell = WorkbookCell::make_text(text);
        break;
      case kCellSharedText: {
        const std::uint32_t index = reader.u32();
        if (!reader.ok()) return false;
        if (index >= strings.size()) return true;  // a dangling reference holds nothing
        cell = WorkbookCell::make_text(strings[index], true);
        break;
      }
      default:
        return true;
    }
    return reader.ok() && cells.add(row, col, cell);
  }
};

struct XlsbFormat {
  static constexpr std::string_view kWorkbookFallback = "xl/workbook.bin";
  static constexpr std::string_view kStringsFile = "sharedStrings.bin";
  static constexpr std::string_view kStylesFile = "styles.bin";
  using WorkbookHandler = rend::WorkbookHandler;
  using StringsHandler = SharedStringsHandler;
  using StylesHandler = rend::StylesHandler;
  using SheetHandler = rend::SheetHandler;
  template <typename Handler>
  static bool parse(ZipPackage& package, std::uint64_t index, Handler& handler) {
    return read_records(package, index, handler);
  }
};

}  // namespace

std::optional<WorkbookReader> open_xlsb(WorkbookBytes bytes) {
  return PackageWorkbook<XlsbFormat>::open(ZipPackage::open(std::move(bytes)));
}

std::optional<WorkbookReader> open_xlsb_file(const std::filesystem::path& path) {
  return PackageWorkbook<XlsbFormat>::open(ZipPackage::open_file(path));
}

}  // namespace rend
