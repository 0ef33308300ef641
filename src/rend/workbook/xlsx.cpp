// The xlsx/xlsm reader: the workbook part and its relationships, shared strings, the number
// formats of the cell styles, and each sheet's cells, all parsed as streams.
#include <charconv>
#include <map>
#include <type_traits>

#include "core/ascii.h"
#include "workbook/ooxml.h"
#include "workbook/xml_pieces.h"
#include "workbook/xml_scan.h"
#include "workbook/zip.h"

namespace rend {
namespace {

// The largest sheet a spreadsheet program writes.
constexpr std::uint32_t kMaxRows = 1u << 20;
// 1 << 14 is 16384, so the last column accepted is XFD: 24 * 676 + 6 * 26 + 4 = 16384.
constexpr std::uint32_t kMaxCols = 1u << 14;

// The result is a view into the given text, so it lives no longer than that text does. Blank input
// gives an empty view; the early return also keeps npos from reaching substr, which would throw.
std::string_view trim_ascii(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Succeeds when the entire text, apart from blanks around it, is one number in range: " 42 " gives
// 42, while "42x", an empty text and an overflowing value give nothing.
template <typename Number>
std::optional<Number> parse_whole(std::string_view text) {
  if constexpr (std::is_same_v<Number, std::uint32_t>) {
    // The common case, quickly: nothing but up to nine digits.
    if (!text.empty() && text.size() <= 9) {
      // Nine digits reach at most 999999999, which fits in 32 bits, so this loop needs no overflow
      // check.
      std::uint32_t value = 0;
      std::size_t pos = 0;
      for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
        value = value * 10 + static_cast<std::uint32_t>(text[pos] - '0');
      }
      // A character that is no digit, such as the blank in "12 ", falls through to the general
      // path, which trims and decides.
      if (pos == text.size()) return value;
    }
  }
  text = trim_ascii(text);
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return value;
}

// A missing attribute counts as false, and the match is exact: "TRUE" is not accepted.
bool is_true_flag(std::optional<std::string_view> value) {
  return value && (*value == "1" || *value == "true");
}

// "B12" gives row 11, column 1 (both from 0). Nothing for a malformed or out-of-sheet reference.
bool parse_cell_reference(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
  std::size_t pos = 0;
  std::uint32_t column = 0;
  while (pos < ref.size()) {
    const char ch = ascii_upper(ref[pos]);
    if (ch < 'A' || ch > 'Z') break;
    // Letters are digits from 1 to 26 with no zero: "AB" is 1 * 26 + 2 = 28, which becomes column
    // 27 counted from 0.
    column = column * 26 + static_cast<std::uint32_t>(ch - 'A' + 1);
    // Checked after each letter, so a long run of letters is refused before the 32-bit value could
    // overflow.
    if (column > kMaxCols) return false;
    ++pos;
  }
  if (pos == 0) return false;
  const auto number = parse_whole<std::uint32_t>(ref.substr(pos));
  if (!number || *number == 0 || *number > kMaxRows) return false;
  // Both outputs are written after all checks have passed, so a refused reference leaves the
  // caller's row and col as they were.
  row = *number - 1;
  col = column - 1;
  return true;
}

// --- workbook part -------------------------------------------------------------------------------

struct WorkbookHandler {
  // Runs parallel to relationship_ids: a sheet element adds one entry to both, with an empty
  // string for a missing attribute, so an index means the same sheet in both lists.
  std::vector<std::string> names;
  std::vector<std::string> relationship_ids;
  bool date1904 = false;
  bool start(std::string_view name, const XmlAttributes& attrs) {
    if (name == "workbookPr") {
      date1904 = is_true_flag(xml_attribute(attrs, "date1904"));
    } else if (name == "sheet") {
      names.emplace_back(xml_attribute(attrs, "name").value_or(""));
      relationship_ids.emplace_back(xml_attribute(attrs, "id").value_or(""));
    }
    return true;
  }
  bool end(std::string_view) { return true; }
  void text(std::string_view) {}
};

// --- shared strings --------------------------------------------------------------------------

// <si><t>plain</t></si> or <si><r><t>rich </t></r><r><t>runs</t></r></si>: the runs joined.
// Phonetic guides (<rPh>) are not part of the text.
struct SharedStringsHandler {
  SharedStrings* out;
  // Text of the item being read. It gathers over several text() calls and runs, and is emptied
  // when the next item starts.
  std::string current{};
  bool in_item = false;
  bool in_text = false;
  int phonetic_depth = 0;
  bool start(std::string_view name, const XmlAttributes&) {
    if (name == "si") {
      in_item = true;
      current.clear();
    } else if (in_item && name == "rPh") {
      // A depth, not a flag, so that text stays excluded until the outermost phonetic guide has
      // closed.
      ++phonetic_depth;
    } else if (in_item && name == "t" && phonetic_depth == 0) {
      in_text = true;
    }
    return true;
  }
  bool end(std::string_view name) {
    if (name == "si" && in_item) {
      in_item = false;
      // Unescaping waits until the runs are joined, so an escape that arrives split over two
      // text() calls is still seen whole.
      unescape_ooxml_text(current);
      // An item without text is handed over as well, as an empty string: cells refer to strings by
      // position, so leaving one out would shift the index of those after it.
      return out->add(current);
    } else if (name == "rPh" && phonetic_depth > 0) {
      --phonetic_depth;
    } else if (name == "t") {
      in_text = false;
    }
    return true;
  }
  void text(std::string_view data) {
    if (in_text) current.append(data);
  }
};

// The uniqueCount of the <sst> start tag in the first bytes of the shared-strings part, if it
// is there.
std::optional<std::uint64_t> declared_string_count(std::string_view head) {
  std::size_t at = 0;
  while ((at = head.find("sst", at)) != std::string_view::npos) {
    // Accepts "sst" as a complete tag name, with or without a namespace prefix: "<sst " and
    // "<x:sst>" match, "<sstx" does not.
    const bool tag = at > 0 && (head[at - 1] == '<' || head[at - 1] == ':') &&
                     at + 3 < head.size() &&
                     (head[at + 3] == ' ' || head[at + 3] == '\t' || head[at + 3] == '\r' ||
                      head[at + 3] == '\n' || head[at + 3] == '>');
    if (tag) break;
    at += 3;
  }
  if (at == std::string_view::npos) return std::nullopt;
  // The start tag must end within the bytes given; if it is cut off, no count is reported, even
  // when the attribute itself was in view.
  const std::size_t tag_end = head.find('>', at);
  if (tag_end == std::string_view::npos) return std::nullopt;
  const std::string_view tag = head.substr(at, tag_end - at);
  for (std::size_t name = tag.find("uniqueCount"); name != std::string_view::npos;
       name = tag.find("uniqueCount", name + 1)) {
    // Reading tag[name - 1] stays in bounds because tag begins with "sst", so a match is at 3 or
    // later. The blank before it rules out a longer attribute name that merely ends in
    // uniqueCount.
    if (tag[name - 1] != ' ' && tag[name - 1] != '\t' && tag[name - 1] != '\r' &&
        tag[name - 1] != '\n') {
      continue;
    }
    // 11 is the length of "uniqueCount"; the loop below then steps over the equals sign and any
    // spaces up to the opening quote.
    std::size_t pos = name + 11;
    while (pos < tag.size() && (tag[pos] == ' ' || tag[pos] == '=')) ++pos;
    if (pos >= tag.size() || (tag[pos] != '"' && tag[pos] != '\'')) return std::nullopt;
    // The value ends at the same kind of quote that opened it, single or double.
    const std::size_t close = tag.find(tag[pos], pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return parse_whole<std::uint64_t>(tag.substr(pos + 1, close - pos - 1));
  }
  return std::nullopt;
}

// --- styles ----------------------------------------------------------------------------------

struct StylesHandler {
  std::map<std::uint32_t, std::string> custom_formats;
  // Format ids in file order. The position in this list is the number that a cell's s attribute
  // refers to.
  std::vector<std::uint32_t> xf_formats;
  // Other parts of the styles also hold xf elements, such as cellStyleXfs; counting those would
  // shift the cell style numbers.
  bool in_cell_xfs = false;
  bool start(std::string_view name, const XmlAttributes& attrs) {
    if (name == "numFmt") {
      const auto id = parse_whole<std::uint32_t>(xml_attribute(attrs, "numFmtId").value_or(""));
      // A format whose id can't be read is passed over, and a repeated id keeps the last code.
      if (id) custom_formats[*id] = std::string(xml_attribute(attrs, "formatCode").value_or(""));
    } else if (name == "cellXfs") {
      in_cell_xfs = true;
    } else if (in_cell_xfs && name == "xf") {
      // A missing or unreadable id is stored as 0 instead of being skipped, so that later styles
      // keep their positions.
      xf_formats.push_back(
          parse_whole<std::uint32_t>(xml_attribute(attrs, "numFmtId").value_or("0")).value_or(0));
    }
    return true;
  }
  bool end(std::string_view name) {
    if (name == "cellXfs") in_cell_xfs = false;
    return true;
  }
  void text(std::string_view) {}
};

// --- sheet -----------------------------------------------------------------------------------

enum class ValueType : std::uint8_t {
  kNumber,
  kShared,
  kInline,
  kFormulaText,
  kBoolean,
  kError,
  kIsoDate,
  kOther
};

// No type means a number. An unknown type becomes kOther, which finish_cell keeps as text, so it
// doesn't fail the sheet.
ValueType parse_value_type(std::optional<std::string_view> type) {
  if (!type || *type == "n") return ValueType::kNumber;
  if (*type == "s") return ValueType::kShared;
  if (*type == "inlineStr") return ValueType::kInline;
  if (*type == "str") return ValueType::kFormulaText;
  if (*type == "b") return ValueType::kBoolean;
  if (*type == "e") return ValueType::kError;
  if (*type == "d") return ValueType::kIsoDate;
  return ValueType::kOther;
}

// Turns the sheet's tags into cells. start_cell fixes the place, style and type, text() gathers
// the content, and finish_cell adds the result at the closing tag. The three references are
// borrowed, so what they refer to must outlive the handler.
struct SheetHandler {
  SheetCells& cells;
  const SharedStrings& strings;
  const std::vector<bool>& date_styles;

  bool in_sheet_data = false;
  bool in_cell = false;
  bool in_value = false;
  bool in_inline = false;
  bool in_inline_text = false;
  int phonetic_depth = 0;
  // Tells the first row from later ones: without a number of its own, the first row stays at 0 and
  // a later one follows the row before it.
  bool row_seen = false;
  std::uint32_t row = 0;
  std::uint32_t next_col = 0;

  // Place of the open cell, counted from 0. It is kept apart from row because a cell's own
  // reference decides its row, whatever row element it stands in.
  std::uint32_t cell_row = 0;
  std::uint32_t cell_col = 0;
  std::uint32_t style = 0;
  ValueType type = ValueType::kNumber;
  // Whether a v element was seen, which an empty value string alone can't tell.
  bool has_value = false;
  bool has_inline = false;
  std::string value{};
  std::string inline_text{};

  bool start(std::string_view name, const XmlAttributes& attrs) {
    // Inside a cell, elements other than these set no flag, so the text of a formula (f) is
    // dropped by text().
    if (in_cell) {
      if (name == "v") {
        in_value = true;
        has_value = true;
        value.clear();
      } else if (name == "is") {
        in_inline = true;
        has_inline = true;
        inline_text.clear();
      } else if (in_inline && name == "rPh") {
        ++phonetic_depth;
      } else if (in_inline && name == "t" && phonetic_depth == 0) {
        in_inline_text = true;
      }
      return true;
    }
    if (!in_sheet_data) {
      in_sheet_data = name == "sheetData";
      if (name == "dimension") size_hint(xml_attribute(attrs, "ref").value_or(""));
      return true;
    }
    if (name == "row") return start_row(attrs);
    if (name == "c") return start_cell(attrs);
    return true;
  }

  // Passes on a size for a well-formed range: "B2:D10" gives 10 - 2 + 1 = 9 rows and 3 columns. A
  // single cell or a malformed range gives no hint and is not an error.
  void size_hint(std::string_view ref) {
    const std::size_t colon = ref.find(':');
    std::uint32_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;
    if (colon == std::string_view::npos ||
        !parse_cell_reference(ref.substr(0, colon), first_row, first_col) ||
        !parse_cell_reference(ref.substr(colon + 1), last_row, last_col) || last_row < first_row ||
        last_col < first_col) {
      return;
    }
    cells.size_hint(last_row - first_row + 1, last_col - first_col + 1);
  }

  // Numbers in the file count from 1: r="5" sets row to 4, and a following row without r gets 5. A
  // number that is unreadable, zero or past the sheet returns false.
  bool start_row(const XmlAttributes& attrs) {
    if (const auto number = xml_attribute(attrs, "r")) {
      const auto parsed = parse_whole<std::uint32_t>(*number);
      if (!parsed || *parsed == 0 || *parsed > kMaxRows) return false;
      row = *parsed - 1;
    } else if (row_seen) {
      if (++row >= kMaxRows) return false;
    }
    row_seen = true;
    next_col = 0;
    return true;
  }

  bool start_cell(const XmlAttributes& attrs) {
    std::optional<std::string_view> ref, style_text, type_text;
    // One pass picks up all three attributes, comparing names without their namespace prefix.
    attrs.each([&](std::string_view full_name, std::string_view value) {
      const std::string_view attr_name = local_name(full_name);
      if (attr_name == "r") {
        ref = value;
      } else if (attr_name == "s") {
        style_text = value;
      } else if (attr_name == "t") {
        type_text = value;
      }
    });
    if (ref) {
      // A reference that is present but malformed fails; it is not replaced by the running
      // position.
      if (!parse_cell_reference(*ref, cell_row, cell_col)) return false;
    } else {
      if (next_col >= kMaxCols) return false;
      cell_row = row;
      cell_col = next_col;
    }
    // Goes on from the cell's actual column, so after "C3" (column 2) a cell without a reference
    // lands in column 3. It may reach kMaxCols here; the check above catches that when the next
    // such cell comes.
    next_col = cell_col + 1;
    style = style_text ? parse_whole<std::uint32_t>(*style_text).value_or(0) : 0;
    type = parse_value_type(type_text);
    in_cell = true;
    has_value = false;
    has_inline = false;
    return true;
  }

  bool end(std::string_view name) {
    if (!in_cell) {
      if (name == "sheetData") in_sheet_data = false;
      return true;
    }
    if (name == "c") {
      // The state is reset before finish_cell, which has early returns, so no flag or phonetic
      // depth leaks into the next cell.
      in_cell = in_value = in_inline = in_inline_text = false;
      phonetic_depth = 0;
      return finish_cell();
    }
    if (name == "v") {
      in_value = false;
    } else if (name == "is") {
      in_inline = false;
    } else if (name == "rPh" && phonetic_depth > 0) {
      --phonetic_depth;
    } else if (name == "t") {
      in_inline_text = false;
    }
    return true;
  }

  void text(std::string_view data) {
    if (in_value) {
      value.append(data);
    } else if (in_inline_text) {
      inline_text.append(data);
    }
  }

  // A style number beyond the list counts as not a date.
  bool is_date_style() const { return style < date_styles.size() && date_styles[style]; }

  // Unescapes in place, so the buffer passed in no longer holds the raw text afterwards.
  WorkbookCell text_cell(std::string& text, WorkbookCellKind kind = WorkbookCellKind::kText) {
    unescape_ooxml_text(text);
    return WorkbookCell::make_text(text, false, kind);
  }

  // Returning true without adding anything means an empty cell, and reading goes on; the result of
  // cells.add is passed back to the caller.
  bool finish_cell() {
    WorkbookCell cell;
    switch (type) {
      case ValueType::kNumber:
        if (!has_value) return true;
        if (const auto number = parse_whole<double>(value)) {
          cell = number_cell(*number, is_date_style());
        } else {
          cell = text_cell(value);  // not a number after all: keep what the file says
        }
        break;
      case ValueType::kShared: {
        if (!has_value) return true;
        const auto index = parse_whole<std::uint32_t>(value);
        // An unreadable or dangling index leaves the cell empty and does not fail the sheet.
        if (!index || *index >= strings.size()) return true;
        cell = WorkbookCell::make_text(strings[*index], true);
        break;
      }
      case ValueType::kInline:
        // The inline string wins when the cell has both an is and a v element; v is the fallback.
        if (has_inline) {
          cell = text_cell(inline_text);
        } else if (has_value) {
          cell = text_cell(value);
        } else {
          return true;
        }
        break;
      case ValueType::kFormulaText:
      case ValueType::kOther:
        if (!has_value) return true;
        cell = text_cell(value);
        break;
      case ValueType::kBoolean:
        if (!has_value) return true;
        cell = WorkbookCell::make_boolean(is_true_flag(trim_ascii(value)));
        break;
      case ValueType::kError:
        if (!has_value) return true;
        cell = WorkbookCell::make_error();
        break;
      case ValueType::kIsoDate: {
        if (!has_value) return true;
        const std::string_view trimmed = trim_ascii(value);
        // ISO 8601 durations start with P, after an optional minus sign: "PT1H30M" is a duration,
        // "2024-05-01" is not. This is settled before text_cell rewrites value, which trimmed
        // points into.
        const bool duration = trimmed.starts_with('P') || trimmed.starts_with("-P");
        cell = text_cell(
            value, duration ? WorkbookCellKind::kIsoDuration : WorkbookCellKind::kIsoDateTime);
        break;
      }
    }
    return cells.add(cell_row, cell_col, cell);
  }
};

struct XlsxFormat {
  static constexpr std::string_view kWorkbookFallback = "xl/workbook.xml";
  static constexpr std::string_view kStringsFile = "sharedStrings.xml";
  static constexpr std::string_view kStylesFile = "styles.xml";
  using WorkbookHandler = rend::WorkbookHandler;
  using StringsHandler = SharedStringsHandler;
  using StylesHandler = rend::StylesHandler;
  using SheetHandler = rend::SheetHandler;
  static std::optional<std::uint64_t> declared_strings(std::string_view head) {
    return declared_string_count(head);
  }
  // The plain overloads below are better matches for sheets and shared strings, so this template
  // is left with the other handlers, such as those for the workbook and styles.
  template <typename Handler>
  static bool parse(ZipPackage& package, std::uint64_t index, Handler& handler) {
    return parse_xml_part(package, index, handler);
  }
  // Sheets are the bulk of a workbook and shared strings may be large: the scanner reads them,
  // in pieces on every core when they are large.
  static bool parse(ZipPackage& package, std::uint64_t index, SheetHandler& handler) {
    // Drops the cells gathered so far and gives a handler with its flags and row position back at
    // the start. Without the clearing, a second read would add the same cells on top of the first.
    const auto restart = [&handler] {
      handler.cells.clear();
      return SheetHandler{handler.cells, handler.strings, handler.date_styles};
    };
    return read_part_on_every_core(
        package,
        [&] {
          // A row without r takes its number from the row before it, which a handler starting at
          // that row has not seen; hence the attribute named next to the row tag.
          const PieceCuts cuts{"row", " r=", "sheetData"};
          SheetPieces pieces(handler, package.declared_size(index), cuts.tuning.thread_count());
          return scan_xml_part_in_pieces(package, index, handler, cuts, pieces);
        },
        [&](bool again) {
          if (!again) return scan_or_parse_xml_part(package, index, handler, restart);
          // A repeated read leaves the caller's handler aside, since its flags and position may
          // stem from an unfinished attempt.
          SheetHandler fresh = restart();
          return scan_or_parse_xml_part(package, index, fresh, restart);
        });
  }
  static bool parse(ZipPackage& package, std::uint64_t index, SharedStringsHandler& handler) {
    // The table is replaced, not extended: strings left from a broken-off read would push the new
    // ones to wrong indexes.
    const auto restart = [&handler] {
      *handler.out = SharedStrings();
      return SharedStringsHandler{handler.out};
    };
    return read_part_on_every_core(
        package,
        [&] {
          StringsPieces pieces(handler);
          // No attribute is named here, unlike for rows: an si start tag resets the item's text,
          // so an item doesn't depend on those before it.
          return scan_xml_part_in_pieces(package, index, handler, {"si", "", "sst"}, pieces);
        },
        [&](bool again) {
          if (!again) return scan_or_parse_xml_part(package, index, handler, restart);
          SharedStringsHandler fresh = restart();
          return scan_or_parse_xml_part(package, index, fresh, restart);
        });
  }
};

}  // namespace

std::optional<WorkbookReader> open_xlsx(WorkbookBytes bytes) {
  return PackageWorkbook<XlsxFormat>::open(ZipPackage::open(std::move(bytes)));
}

// Differs from open_xlsx in where the package comes from; XlsxFormat supplies the same part names
// and handlers to both.
std::optional<WorkbookReader> open_xlsx_file(const std::filesystem::path& path) {
  return PackageWorkbook<XlsxFormat>::open(ZipPackage::open_file(path));
}

}  // namespace rend
