// The xls reader: the BIFF8 (and BIFF5) record stream inside a compound file. The globals
// substream gives the date system, number formats, cell styles, shared strings and the sheets'
// names and offsets; each sheet's substream gives its cells.
#include <map>

#include "core/encoding.h"
#include "core/utf8.h"
#include "workbook/bytes.h"
#include "workbook/cfb.h"

namespace rend {
namespace {

// Record types.
enum : std::uint16_t {
  kFormula = 0x0006,
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kCodePage = 0x0042,
  kBoundSheet = 0x0085,
  kMulRk = 0x00BD,
  // Read exactly as kLabel is: the text at the start is taken and whatever follows it in the
  // record is ignored.
  kRichLabel = 0x00D6,
  kStyleXf = 0x00E0,
  kSharedStrings = 0x00FC,
  kLabelSst = 0x00FD,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

constexpr std::uint16_t kBiff8 = 0x0600;
constexpr std::uint16_t kBiff5 = 0x0500;
constexpr std::uint8_t kVisualBasicModule = 6;
constexpr std::uint16_t kUtf16CodePage = 1200;
constexpr std::uint16_t kCyrillicCodePage = 1251;

// The body is a view into the stream the RecordStream was given, so a Record must not outlive that
// stream.
struct Record {
  std::uint16_t type = 0;
  std::string_view body;
};

// The records of the workbook stream from a given offset, with the CONTINUE records that follow
// a record available as further segments of it.
class RecordStream {
 public:
  RecordStream(std::string_view data, std::size_t offset) : data_(data), pos_(offset) {}

  bool next(Record& record) {
    // The first test keeps the unsigned subtraction from wrapping: a sheet's offset comes from the
    // file and may lie past the end. Fewer than four bytes left cannot hold a type and a size, so
    // the stream ends there.
    if (pos_ > data_.size() || data_.size() - pos_ < 4) return false;
    ByteReader header(data_.substr(pos_, 4));
    record.type = header.u16();
    const std::uint16_t size = header.u16();
    // A body cut short counts as the end of the stream. By now the record's type is already
    // overwritten, so callers must look at the result before the record.
    if (data_.size() - pos_ - 4 < size) return false;
    record.body = data_.substr(pos_ + 4, size);
    pos_ += 4 + std::size_t{size};
    return true;
  }

  // The bodies of the CONTINUE records right after the current one (consumed).
  void continuations(std::vector<std::string_view>& segments) {
    Record record;
    while (true) {
      // Looks ahead on a copy and commits it only when the record is a CONTINUE, which leaves any
      // other record for the next call of next().
      RecordStream ahead = *this;
      if (!ahead.next(record) || record.type != kContinue) return;
      segments.push_back(record.body);
      *this = ahead;
    }
  }

 private:
  std::string_view data_;
  std::size_t pos_;
};

// Reads across a record and its CONTINUE records. Plain fields run on from one segment into the
// next; the characters of a string do too, except that each new segment starts with a flags
// byte saying whether the rest is one or two bytes a character.
class ContinuedReader {
 public:
  explicit ContinuedReader(std::vector<std::string_view> segments)
      : segments_(std::move(segments)) {}

  // Once a read runs past the last segment this stays false, and later reads give 0, so callers
  // can read several fields and check once.
  bool ok() const { return ok_; }
  bool at_end() {
    // Without this, a position at the very end of the last segment would not count as the end.
    settle();
    return segment_ >= segments_.size();
  }
  std::uint8_t u8() {
    settle();
    if (segment_ >= segments_.size()) {
      ok_ = false;
      return 0;
    }
    return static_cast<std::uint8_t>(segments_[segment_][pos_++]);
  }
  std::uint16_t u16() {
    // The low byte is read in a statement of its own because the order of two u8() calls within
    // one expression is not fixed. The bytes may lie in different segments: 0x34 ending one and
    // 0x12 starting the next give 0x1234.
    const std::uint16_t low = u8();
    return static_cast<std::uint16_t>(low | (u8() << 8));
  }
  std::uint32_t u32() {
    const std::uint32_t low = u16();
    return low | (static_cast<std::uint32_t>(u16()) << 16);
  }
  // Crosses segment borders without expecting a flags byte, unlike chars(). The count is 64-bit
  // because four bytes for each run plus a 32-bit phonetic size can exceed 32 bits.
  void skip(std::uint64_t count) {
    while (count > 0 && ok_) {
      settle();
      if (segment_ >= segments_.size()) {
        ok_ = false;
        return;
      }
      const std::size_t take = static_cast<std::size_t>(
          std::min<std::uint64_t>(count, segments_[segment_].size() - pos_));
      pos_ += take;
      count -= take;
    }
  }
  // `count` characters, one byte each (Latin-1) or two (UTF-16) as `wide` says, to UTF-8.
  void chars(std::size_t count, bool wide, std::string& out) {
    while (count > 0 && ok_) {
      // The border is handled here and not by settle(), because the flags byte after it must be
      // consumed and may change the width in mid-string. The count is in characters, so it holds
      // across such a change. A string that ends exactly at a border leaves the loop first and
      // takes no flags byte.
      if (segment_ < segments_.size() && pos_ == segments_[segment_].size()) {
        ++segment_;
        pos_ = 0;
        wide = (u8() & 1) != 0;
        continue;
      }
      if (segment_ >= segments_.size()) {
        ok_ = false;
        return;
      }
      const std::string_view rest = segments_[segment_].substr(pos_);
      // With 5 wide characters wanted and 7 bytes left, 3 characters are taken; the odd byte then
      // gives a take of 0 in the next round, which fails instead of looping forever.
      const std::size_t take = std::min(count, rest.size() / (wide ? 2 : 1));
      if (take == 0) {  // half a character at the end of a segment
        ok_ = false;
        return;
      }
      if (wide) {
        append_utf16(out, rest.substr(0, take * 2), true);
        pos_ += take * 2;
      } else {
        // A Latin-1 byte is its own code point; the cast keeps bytes from 0x80 up from turning
        // negative where char is signed.
        for (const char ch : rest.substr(0, take)) {
          append_utf8(out, static_cast<unsigned char>(ch));
        }
        pos_ += take;
      }
      count -= take;
    }
  }

 private:
  // A loop and not a single step, since a CONTINUE record may be empty. Afterwards either the
  // position is on a readable byte or the segments are used up.
  void settle() {
    while (segment_ < segments_.size() && pos_ == segments_[segment_].size()) {
      ++segment_;
      pos_ = 0;
    }
  }
  std::vector<std::string_view> segments_;
  std::size_t segment_ = 0;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// BIFF8 unicode string: a character count (one or two bytes), flags, optional rich-text and
// phonetic sizes, the characters, then the runs and phonetic data (skipped).
bool read_unicode_string(ContinuedReader& reader, bool short_count, std::string& out) {
  out.clear();
  const std::size_t count = short_count ? reader.u8() : reader.u16();
  const std::uint8_t flags = reader.u8();
  // Both sizes stand before the characters, so they have to be read here although the data they
  // measure comes last.
  const std::uint16_t runs = (flags & 0x08) != 0 ? reader.u16() : 0;
  const std::uint32_t phonetic = (flags & 0x04) != 0 ? reader.u32() : 0;
  reader.chars(count, (flags & 0x01) != 0, out);
  // Leaves the reader at the start of the next string, which the shared string table depends on.
  // Two runs and 10 phonetic bytes make 18 bytes to skip.
  reader.skip(std::uint64_t{runs} * 4 + phonetic);
  return reader.ok();
}

// Characters in the workbook's code page, as BIFF5 writes them.
void append_code_page_text(std::string& out, std::string_view bytes, std::uint16_t code_page) {
  static constexpr char16_t kWindows1252High[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  if (code_page == kCyrillicCodePage) {
    out += decode_windows_1251(bytes);
    return;
  }
  if (code_page == kUtf16CodePage) {
    append_utf16(out, bytes, true);
    return;
  }
  // Every other code page is treated as Windows-1252, which differs from Latin-1 only in 0x80 to
  // 0x9F: 0x80 becomes U+20AC, while 0xE9 stays U+00E9.
  for (const char ch : bytes) {
    const auto byte = static_cast<unsigned char>(ch);
    append_utf8(out, (byte >= 0x80 && byte < 0xA0) ? kWindows1252High[byte - 0x80] : byte);
  }
}

struct Globals {
  bool biff8 = true;
  // Stays at this default unless a code page record sets it. BIFF5 text is decoded as it is read,
  // so the record affects only the strings after it.
  std::uint16_t code_page = 1252;
  bool date1904 = false;
  std::map<std::uint32_t, std::string> custom_formats;
  // The position in this list is the style number that cells quote, so each style record must add
  // exactly one entry.
  std::vector<std::uint32_t> xf_formats;
  std::vector<std::string> sheet_names;
  // Runs parallel to sheet_names: the same index means the same sheet in both.
  std::vector<std::uint32_t> sheet_offsets;
  std::shared_ptr<std::vector<std::string>> strings = std::make_shared<std::vector<std::string>>();
};

// A string of the given BIFF version from a single record: BIFF8 unicode, or BIFF5 bytes in the
// code page after an 8- or 16-bit length.
bool read_string(ByteReader& reader, const Globals& globals, bool short_count, std::string& out) {
  out.clear();
  if (globals.biff8) {
    // Takes the rest of the record as the sole segment, so the string must be the last thing read
    // from `reader`, and one that claims more characters than the record holds fails.
    ContinuedReader continued({reader.bytes(reader.left())});
    return read_unicode_string(continued, short_count, out);
  }
  const std::size_t count = short_count ? reader.u8() : reader.u16();
  append_code_page_text(out, reader.bytes(count), globals.code_page);
  return reader.ok();
}

bool read_shared_strings(std::vector<std::string_view> segments, Globals& globals) {
  ContinuedReader reader(std::move(segments));
  reader.u32();  // total references
  const std::uint32_t unique = reader.u32();
  std::string text;
  // A count larger than the record can hold is not believed: reading stops where the data does.
  for (std::uint32_t idx = 0; idx < unique && reader.ok() && !reader.at_end(); ++idx) {
    // The unfinished string is dropped and the ones before it are kept, so their indices still
    // hold; read_cell skips cells that point past the end of the table.
    if (!read_unicode_string(reader, false, text)) break;
    globals.strings->push_back(text);
  }
  return true;
}

bool read_globals(std::string_view stream, Globals& globals) {
  RecordStream records(stream, 0);
  Record record;
  if (!records.next(record) || record.type != kBof) return false;
  ByteReader bof(record.body);
  const std::uint16_t version = bof.u16();
  if (version != kBiff8 && version != kBiff5) return false;
  globals.biff8 = version == kBiff8;
  std::string text;
  while (records.next(record)) {
    ByteReader reader(record.body);
    switch (record.type) {
      case kEof:
        return true;
      case kFilePass:  // encrypted
        return false;
      case kCodePage:
        globals.code_page = reader.u16();
        break;
      case kDateMode:
        globals.date1904 = reader.u16() == 1;
        break;
      case kFormat: {
        const std::uint16_t id = reader.u16();
        // The length of a format string takes 16 bits in BIFF8 and 8 bits in BIFF5, whereas a
        // sheet name below has an 8-bit length in both.
        if (!read_string(reader, globals, !globals.biff8, text)) return false;
        globals.custom_formats[id] = text;
        break;
      }
      case kStyleXf:
        reader.skip(2);  // font
        globals.xf_formats.push_back(reader.u16());
        break;
      case kBoundSheet: {
        const std::uint32_t offset = reader.u32();
        reader.skip(1);  // visibility
        const std::uint8_t kind = reader.u8();
        if (!read_string(reader, globals, true, text)) return false;
        // Leaves before either list grows, so names and offsets stay in step and modules take up
        // no sheet index.
        if (kind == kVisualBasicModule) break;
        globals.sheet_names.push_back(text);
        globals.sheet_offsets.push_back(offset);
        break;
      }
      case kSharedStrings: {
        std::vector<std::string_view> segments{record.body};
        // Consumes the CONTINUE records too, so the loop goes on with the first record after the
        // table.
        records.continuations(segments);
        read_shared_strings(std::move(segments), globals);
        break;
      }
      default:
        break;
    }
  }
  return false;  // no EOF: truncated
}

struct SheetReader {
  const Globals& globals;
  const std::vector<bool>& date_styles;
  SheetCells& cells;
  std::string text{};

  // A style number beyond the list counts as not a date.
  bool date_style(std::uint16_t xf) const { return xf < date_styles.size() && date_styles[xf]; }

  bool add(std::uint16_t row, std::uint16_t col, const WorkbookCell& cell) {
    return cells.add(row, col, cell);
  }

  bool read(std::string_view stream, std::uint32_t offset) {
    RecordStream records(stream, offset);
    Record record;
    if (!records.next(record) || record.type != kBof) return false;
    // Counts the open BOF records, the sheet's own included. With one chart inside, it goes 1, 2,
    // back to 1 at the chart's EOF, and 0 at the sheet's, which ends the read.
    int depth = 1;
    // A formula whose result is a string: the text follows in a STRING record.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> pending_text;
    while (records.next(record)) {
      if (record.type == kBof) {
        ++depth;  // an embedded chart: skipped whole
        continue;
      }
      if (record.type == kEof) {
        if (--depth == 0) return true;
        continue;
      }
      if (depth != 1) continue;
      ByteReader reader(record.body);
      if (record.type == kString) {
        // A STRING record that no text formula is waiting for is ignored.
        if (!pending_text) continue;
        std::vector<std::string_view> segments{record.body};
        records.continuations(segments);
        ContinuedReader continued(std::move(segments));
        if (globals.biff8) {
          if (!read_unicode_string(continued, false, text)) return false;
        } else if (!read_string(reader, globals, false, text)) {
          return false;
        }
        if (!add(pending_text->first, pending_text->second, WorkbookCell::make_text(text))) {
          return false;
        }
        // Cleared so that a further STRING record cannot write to the same cell again.
        pending_text.reset();
        continue;
      }
      if (!read_cell(record, reader, pending_text)) return false;
    }
    return false;  // no EOF: truncated
  }

  // False stops the whole sheet as failed; true also covers records that are passed over without
  // adding a cell. This first switch keeps the shared row, column and style fields from being read
  // out of records that do not begin with them.
  bool read_cell(const Record& record, ByteReader& reader,
                 std::optional<std::pair<std::uint16_t, std::uint16_t>>& pending_text) {
    switch (record.type) {
      case kNumber:
      case kRk:
      case kLabelSst:
      case kLabel:
      case kRichLabel:
      case kBoolErr:
      case kFormula:
        break;
      case kMulRk: {
        const std::uint16_t row = reader.u16();
        const std::uint16_t first_col = reader.u16();
        // Each cell takes 6 bytes (style and value), and the last 2 bytes hold the last column,
        // which is not needed. With 20 bytes left there are (20 - 2) / 6 = 3 cells.
        const std::size_t count = reader.left() >= 2 ? (reader.left() - 2) / 6 : 0;
        for (std::size_t idx = 0; idx < count; ++idx) {
          const std::uint16_t xf = reader.u16();
          const WorkbookCell cell = rk_cell(reader.u32(), date_style(xf));
          if (!reader.ok() || !add(row, static_cast<std::uint16_t>(first_col + idx), cell)) {
            return false;
          }
        }
        return reader.ok();
      }
      default:
        return true;
    }
    const std::uint16_t row = reader.u16();
    const std::uint16_t col = reader.u16();
    const std::uint16_t xf = reader.u16();
    WorkbookCell cell;
    switch (record.type) {
      case kNumber:
        cell = number_cell(reader.f64(), date_style(xf));
        break;
      case kRk:
        cell = rk_cell(reader.u32(), date_style(xf));
        break;
      case kLabelSst: {
        const std::uint32_t index = reader.u32();
        if (!reader.ok()) return false;
        if (index >= globals.strings->size()) return true;  // a dangling reference
        const std::string& shared = (*globals.strings)[index];
        cell = WorkbookCell::make_text(shared, true);
        break;
      }
      case kLabel:
      case kRichLabel:
        if (!read_string(reader, globals, false, text)) return false;
        cell = WorkbookCell::make_text(text);
        break;
      case kBoolErr: {
        const std::uint8_t value = reader.u8();
        // The value byte comes before the byte that tells an error from a boolean, so the two
        // reads must keep this order. The error's code is not kept.
        cell = reader.u8() != 0 ? WorkbookCell::make_error() : WorkbookCell::make_boolean(value);
        break;
      }
      case kFormula: {
        const std::string_view result = reader.bytes(8);
        // Must come before byte_at, which indexes the 8 bytes without a check.
        if (!reader.ok()) return false;
        const auto byte_at = [&](std::size_t idx) {
          return static_cast<unsigned char>(result[idx]);
        };
        // These are the top two bytes of a little-endian double. Both being 0xFF would make it a
        // NaN, so that pattern marks a result that is not a number, with its kind in byte 0.
        if (byte_at(6) != 0xFF || byte_at(7) != 0xFF) {
          cell = number_cell(ByteReader(result).f64(), date_style(xf));
          break;
        }
        switch (byte_at(0)) {
          case 0:  // text, in the STRING record that follows
            // No cell is added yet: read() adds it when the STRING record arrives. If none does,
            // the cell stays absent, and a later text formula takes over the place.
            pending_text.emplace(row, col);
            return true;
          case 1:
            cell = WorkbookCell::make_boolean(byte_at(2) != 0);
            break;
          case 2:
            cell = WorkbookCell::make_error();
            break;
          case 3:
            cell = WorkbookCell::make_text("");
            break;
          default:
            return true;
        }
        break;
      }
      default:
        return true;
    }
    // The check comes first so that a value from a record cut short is not stored.
    return reader.ok() && add(row, col, cell);
  }
};

struct XlsBook {
  std::string stream;
  Globals globals;
  std::vector<bool> date_styles;

  bool read_sheet(std::size_t sheet_idx, SheetCells& cells) const {
    if (sheet_idx >= globals.sheet_offsets.size()) return false;
    // The cells are given the shared string table before any text out of it is added to them.
    cells.keep(globals.strings);
    SheetReader reader{globals, date_styles, cells};
    return reader.read(stream, globals.sheet_offsets[sheet_idx]);
  }
};

// Whether the globals substream holds a FILEPASS record (the workbook is encrypted).
bool globals_encrypted(std::string_view stream) {
  RecordStream records(stream, 0);
  Record record;
  if (!records.next(record) || record.type != kBof) return false;
  // Stops at the first EOF, so the sheets' own records are not searched.
  while (records.next(record) && record.type != kEof) {
    if (record.type == kFilePass) return true;
  }
  return false;
}

}  // namespace

bool is_password_protected(std::string_view bytes) {
  if (!is_compound_file(bytes)) return false;
  // An encrypted xlsx or xlsb package is a compound file with these two streams; an encrypted xls
  // is recognised below by its record stream.
  if (has_compound_stream(bytes, "EncryptionInfo") &&
      has_compound_stream(bytes, "EncryptedPackage")) {
    return true;
  }
  auto stream = read_compound_stream(bytes, "Workbook");
  // BIFF5 workbooks name their stream "Book", BIFF8 ones "Workbook".
  if (!stream) stream = read_compound_stream(bytes, "Book");
  return stream && globals_encrypted(*stream);
}

std::optional<WorkbookReader> open_xls(WorkbookBytes bytes) {
  // Shared because the read_sheet function returned below holds on to it: sheets are parsed when
  // asked for, after this function has returned, and still need the stream and the globals.
  auto book = std::make_shared<XlsBook>();
  auto stream = read_compound_stream(*bytes, "Workbook");
  if (!stream) stream = read_compound_stream(*bytes, "Book");
  if (!stream) return std::nullopt;
  book->stream = std::move(*stream);
  if (!read_globals(book->stream, book->globals)) return std::nullopt;
  // Has to wait for read_globals to finish, as it needs both the styles' format numbers and the
  // custom formats.
  book->date_styles =
      date_styles_from_formats(book->globals.xf_formats, book->globals.custom_formats);

  WorkbookReader reader;
  // The index of a name here is the sheet_idx that read_sheet takes.
  reader.sheet_names = book->globals.sheet_names;
  reader.date_system = book->globals.date1904 ? DateSystem::k1904 : DateSystem::k1900;
  reader.read_sheet = [book](std::size_t sheet_idx, SheetCells& cells) {
    return book->read_sheet(sheet_idx, cells);
  };
  return reader;
}

}  // namespace rend
