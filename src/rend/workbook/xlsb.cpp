// The xlsb reader: the same package layout as xlsx, with the workbook, shared strings, styles and
// sheets stored as binary records (a 1-2 byte type and a 1-4 byte length, each 7 bits a byte).
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "core/utf8.h"
#include "workbook/bytes.h"
#include "workbook/ooxml.h"
#include "workbook/pieces.h"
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
  kStringsBegin = 159,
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

// Where a record starts in a part's bytes: its type, and its body's place and size.
struct RecordFrame {
  enum Status : std::uint8_t {
    kRecord,    // a complete record
    kNeedMore,  // the record goes on past the bytes given
    kBroken,    // not a record header: a type of more than two bytes, a length of more than four
  };
  Status status = kNeedMore;
  std::uint32_t type = 0;
  std::size_t body = 0;  // where the body starts
  std::size_t size = 0;
  std::size_t end() const { return body + size; }
};

// Inlined: it runs once for every record of a sheet.
[[gnu::always_inline]] inline RecordFrame frame_at(std::string_view data, std::size_t pos) {
  RecordFrame frame;
  const auto byte_at = [&](std::size_t at) { return static_cast<unsigned char>(data[at]); };
  if (pos >= data.size()) return frame;
  frame.type = byte_at(pos) & 0x7F;
  if ((byte_at(pos++) & 0x80) != 0) {
    if (pos >= data.size()) return frame;
    if ((byte_at(pos) & 0x80) != 0) {
      frame.status = RecordFrame::kBroken;
      return frame;
    }
    frame.type |= static_cast<std::uint32_t>(byte_at(pos++)) << 7;
  }
  for (int shift = 0; shift < 28; shift += 7) {
    if (pos >= data.size()) return frame;
    const unsigned char byte = byte_at(pos++);
    frame.size |= static_cast<std::size_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) {
      frame.body = pos;
      if (frame.size <= data.size() - pos) frame.status = RecordFrame::kRecord;
      return frame;
    }
  }
  frame.status = RecordFrame::kBroken;
  return frame;
}

// Feeds the complete records at the start of `data` to `handler.record(type, body)`; `used` is set
// to the bytes they take. kNeedMore when a record goes on past `data` (or there is none), kBroken
// for a damaged header, kStopped when the handler returned false.
enum class RecordsRead : std::uint8_t { kNeedMore, kBroken, kStopped };

template <typename Handler>
RecordsRead feed_records(std::string_view data, Handler& handler, std::size_t& used) {
  used = 0;
  while (true) {
    const RecordFrame frame = frame_at(data, used);
    if (frame.status == RecordFrame::kNeedMore) return RecordsRead::kNeedMore;
    if (frame.status == RecordFrame::kBroken) return RecordsRead::kBroken;
    if (!handler.record(frame.type, data.substr(frame.body, frame.size))) {
      return RecordsRead::kStopped;
    }
    used = frame.end();
  }
}

// Feeds every record of a part to `handler.record(type, body)`, streaming; a record that does
// not end within the part, or a handler that returns false, fails the read.
template <typename Handler>
bool read_records(ZipPackage& package, std::uint64_t index, Handler& handler) {
  std::string pending;
  const bool streamed = package.stream(index, [&](std::string_view chunk) {
    pending.append(chunk);
    std::size_t used = 0;
    if (feed_records(pending, handler, used) != RecordsRead::kNeedMore) return false;
    pending.erase(0, used);
    return true;
  });
  return streamed && pending.empty();
}

// Reads a part of records in pieces (pieces.h), cut before the records where `rule` allows:
//   bool may_cut(type): a piece may start at this record, the records before it passed;
//   void pass(type): the record is read past without a cut;  void cut(): a piece starts here.
// Record headers are decoded in order on the inflating thread, so every cut falls on a record.
//   head: the handler of the whole part (it reads the first piece and what follows the last cut);
//   pieces: make(slot) gives a fresh state for one piece between, with `.handler` set up as at a
//     cut; merge(state&&, read_through) adds its results (as for read_part_in_pieces).
template <typename Rule, typename Head, typename Pieces>
PiecesOutcome read_records_in_pieces(ZipPackage& package, std::uint64_t index, Head& head,
                                     Rule rule, Pieces& pieces) {
  using Piece = decltype(pieces.make(0u));
  const PieceTuning tuning = piece_tuning();
  std::size_t next = 0;  // where the next record not passed yet starts in the bytes held
  // Every record of `text`, read to its end: kRead; the handler stopping: kStopped.
  const auto read_all = [](std::string_view text, auto& handler) {
    std::size_t used = 0;
    const RecordsRead read = feed_records(text, handler, used);
    if (read == RecordsRead::kStopped) return PartRead::kStopped;
    return read == RecordsRead::kNeedMore && used == text.size() ? PartRead::kRead
                                                                 : PartRead::kFailed;
  };
  return read_part_in_pieces(
      package, index, tuning,
      [&](std::string_view held) {
        while (true) {
          const RecordFrame frame = frame_at(held, next);
          if (frame.status == RecordFrame::kNeedMore) return CutSearch{CutSearch::kNotYet};
          if (frame.status == RecordFrame::kBroken) return CutSearch{CutSearch::kNever};
          if (next >= tuning.piece_bytes && rule.may_cut(frame.type)) {
            rule.cut();
            const std::size_t at = next;
            next = 0;
            return CutSearch{CutSearch::kAt, at};
          }
          rule.pass(frame.type);
          next = frame.end();
        }
      },
      [&](std::string_view text) { return read_all(text, head); },
      [&](std::string_view text, unsigned slot) {
        std::optional<Piece> piece(pieces.make(slot));
        if (read_all(text, piece->handler) != PartRead::kRead) piece.reset();
        return piece;
      },
      [&](Piece&& piece, std::uint64_t read_through) {
        return pieces.merge(std::move(piece), read_through);
      },
      [&](std::string_view text) { return read_all(text, head); });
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

// Where a sheet's records may be cut: before a row header inside the sheet data, where the sheet
// reader starts afresh (the row header sets the row and the column of the short cell forms). Once
// a piece was cut, the end of the sheet data or a dimension record ends the cutting, so that the
// pieces between hold nothing but rows and their cells; the rest is read by the whole-part reader.
struct SheetCutRule {
  bool in_sheet_data = false;
  bool cutting = true;
  bool cut_once = false;
  bool may_cut(std::uint32_t type) const { return type == kRowHeader && in_sheet_data && cutting; }
  void cut() { cut_once = true; }
  void pass(std::uint32_t type) {
    if (type == kSheetDataBegin) {
      in_sheet_data = true;
    } else if (type == kSheetDataEnd) {
      in_sheet_data = false;
      cutting = !cut_once;
    } else if (type == kSheetDimension) {
      cutting = cutting && !cut_once;
    }
  }
};

// Shared strings are cut before any string item: the items are read alike wherever they stand.
struct StringsCutRule {
  static bool may_cut(std::uint32_t type) { return type == kSharedStringItem; }
  static void cut() {}
  static void pass(std::uint32_t) {}
};

// The count of unique strings in the records that open the shared-strings part, if they hold it.
std::optional<std::uint64_t> declared_string_count(std::string_view head) {
  for (std::size_t pos = 0;;) {
    const RecordFrame frame = frame_at(head, pos);
    if (frame.status != RecordFrame::kRecord) return std::nullopt;
    if (frame.type == kStringsBegin) {
      ByteReader reader(head.substr(frame.body, frame.size));
      reader.u32();  // references to strings
      const std::uint32_t unique = reader.u32();
      if (!reader.ok()) return std::nullopt;
      return unique;
    }
    if (frame.type == kSharedStringItem) return std::nullopt;
    pos = frame.end();
  }
}

struct XlsbFormat {
  static constexpr std::string_view kWorkbookFallback = "xl/workbook.bin";
  static constexpr std::string_view kStringsFile = "sharedStrings.bin";
  static constexpr std::string_view kStylesFile = "styles.bin";
  using WorkbookHandler = rend::WorkbookHandler;
  using StringsHandler = SharedStringsHandler;
  using StylesHandler = rend::StylesHandler;
  using SheetHandler = rend::SheetHandler;
  static std::optional<std::uint64_t> declared_strings(std::string_view head) {
    return declared_string_count(head);
  }
  template <typename Handler>
  static bool parse(ZipPackage& package, std::uint64_t index, Handler& handler) {
    return read_records(package, index, handler);
  }
  // Sheets and shared strings are read in pieces on every core when they are large.
  static bool parse(ZipPackage& package, std::uint64_t index, SheetHandler& handler) {
    return read_part_on_every_core(
        package,
        [&] {
          SheetPieces pieces(handler, package.declared_size(index), piece_tuning().thread_count());
          return read_records_in_pieces(package, index, handler, SheetCutRule{}, pieces);
        },
        [&](bool again) {
          if (!again) return read_records(package, index, handler);
          handler.cells.clear();
          SheetHandler fresh{handler.cells, handler.strings, handler.date_styles};
          return read_records(package, index, fresh);
        });
  }
  static bool parse(ZipPackage& package, std::uint64_t index, SharedStringsHandler& handler) {
    return read_part_on_every_core(
        package,
        [&] {
          StringsPieces pieces(handler);
          return read_records_in_pieces(package, index, handler, StringsCutRule{}, pieces);
        },
        [&](bool again) {
          if (!again) return read_records(package, index, handler);
          *handler.out = SharedStrings();
          SharedStringsHandler fresh{handler.out};
          return read_records(package, index, fresh);
        });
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
