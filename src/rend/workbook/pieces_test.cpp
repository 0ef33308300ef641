// Sheets and shared strings read in pieces on several threads give exactly the cells (kinds and
// values) of the one-thread reader, on real files, on generated sheets of every kind of content
// and on sheets the pieces cannot be cut from or read, for xml sheets and for binary ones (written
// here record by record).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/cell_text.h"
#include "core/memory_budget.h"
#include "workbook/reader.h"
#include "workbook/test_books.h"
#include "workbook/xml_pieces.h"

namespace rend {
namespace {

const std::filesystem::path kRoot = std::filesystem::path(SORVEL_SOURCE_DIR);

std::string read_bytes(const std::filesystem::path& path) {
  // Binary mode keeps the archive's bytes as they are on platforms that translate line ends in
  // text mode.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every sheet of the book: names, then each cell's kind and text, or the failure.
std::string book_text(const WorkbookBytes& bytes, std::string_view extension) {
  // This reader only supplies the sheet names; each sheet is then loaded from the bytes again by
  // load_book.
  const std::optional<WorkbookReader> reader = testing::open_book(bytes, extension);
  if (!reader) return "cannot open";
  std::string text;
  for (const std::string& sheet : reader->sheet_names) {
    const Result<Table> table = testing::load_book(bytes, extension, sheet, "book");
    text += "sheet " + sheet + ": ";
    if (!table) {
      // The error message becomes part of the text, so a sheet that fails one way in pieces and
      // another way on one thread counts as a difference, and the sheets after it are still
      // compared.
      text += table.error().message + "\n";
      continue;
    }
    for (const std::string& name : table->columns) text += name + "|";
    text += "\n";
    for (std::size_t row = 0; row < table->row_count; ++row) {
      for (std::size_t col = 0; col < table->column_count(); ++col) {
        const CellValue& cell = table->cell(row, col);
        // The kind goes in front so that two cells that print alike, such as a number and a text
        // of the same digits, still compare as different.
        text += std::to_string(static_cast<int>(cell.kind())) + ":" + value_to_text(cell) + "|";
      }
      text += "\n";
    }
  }
  return text;
}

std::string read_with(const PieceTuning& tuning, const WorkbookBytes& bytes,
                      std::string_view extension) {
  // The tuning is one object for the whole process. It is put back after the read so that the next
  // test starts from what it was, and two of these reads must not run at the same time in one
  // process.
  const PieceTuning saved = piece_tuning();
  piece_tuning() = tuning;
  std::string text = book_text(bytes, extension);
  piece_tuning() = saved;
  return text;
}

// The book read in pieces of several sizes on several threads, each time against one thread.
void expect_same_cells(const WorkbookBytes& bytes, std::string_view extension,
                       const std::string& what) {
  // With one thread read_part_on_every_core goes straight to the whole-part reader, so the piece
  // size given here plays no part. This text is what every tuning below is held against. On a
  // machine with one core the other tunings take that path too.
  const std::string one = read_with({std::size_t{8} << 20, 1}, bytes, extension);
  // A size of 1 asks for a cut as soon as two bytes are held, so pieces become as small as the
  // format's cuts allow. 97 and 4096 place the cuts elsewhere. A part of 8 MiB or less is never
  // cut by the last tuning and goes whole to read_last, though four threads are allowed.
  for (const PieceTuning tuning : {PieceTuning{1, 4}, PieceTuning{97, 3}, PieceTuning{4096, 2},
                                   PieceTuning{std::size_t{8} << 20, 4}}) {
    // An expectation rather than an assertion, so that one differing tuning does not hide how the
    // others fare.
    EXPECT_EQ(read_with(tuning, bytes, extension), one)
        << what << " in pieces of " << tuning.piece_bytes << " on " << tuning.threads;
  }
}

// Each case's book (made by book(rows, oddities, deflate)) of a few sizes, stored and deflated.
template <typename Cases, typename Book>
void expect_generated_alike(const Cases& cases, std::string_view extension, Book book) {
  for (const auto& test_case : cases) {
    // With one row the oddities placed at rows / 2 or rows / 3 fall on that only row, at index 0.
    // Oddities that recur every few rows need the larger sizes to show up at all.
    for (const std::size_t rows : {1, 2, 40, 300}) {
      for (const bool deflate : {false, true}) {
        expect_same_cells(book(rows, test_case.odd, deflate), extension,
                          std::string(test_case.what) + ", " + std::to_string(rows) + " rows");
      }
    }
  }
}

TEST(WorkbookPieces, FixturesReadAlike) {
  std::size_t books = 0;
  // The iterator below does not go into subfolders, so the nested folder is listed by itself.
  for (const std::filesystem::path& folder :
       {kRoot / "tests" / "fixtures" / "workbooks",
        kRoot / "tests" / "fixtures" / "workbooks" / "gen",
        std::filesystem::path("/work/shared/fixtures/workbooks")}) {
    // A folder may be absent on a given machine; the count at the end guards against all of them
    // being absent.
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".xlsx" && extension != ".xlsm" && extension != ".xlsb") continue;
      const auto bytes = std::make_shared<const std::string>(read_bytes(entry.path()));
      // The path's extension includes its dot, which open_book is not given: ".xlsx" is passed as
      // "xlsx".
      expect_same_cells(bytes, extension.substr(1), entry.path().filename().string());
      ++books;
    }
  }
  // Without this the test would pass when no folder exists or none holds a workbook.
  EXPECT_GT(books, 0u);
}

// The sheet's r:id must equal the Id of the worksheet relationship below: sheet_part_for compares
// them exactly, and a sheet without a part cannot be read.
constexpr std::string_view kWorkbookXml =
    R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
// The targets are relative to the workbook part, so "styles.xml" stands for "xl/styles.xml", the
// name book_of stores it under.
constexpr std::string_view kWorkbookRels =
    R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>)";
// Style 1 shows dates.
constexpr std::string_view kStyles =
    R"(<styleSheet><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";

// Only the sheet and the shared strings vary between books. The workbook, its relationships and
// the styles stay fixed, so a difference between two books comes from those two parts.
WorkbookBytes book_of(const std::string& sheet, const std::string& strings, bool deflate) {
  return std::make_shared<const std::string>(
      testing::zip_of({{"xl/workbook.xml", std::string(kWorkbookXml)},
                       {"xl/_rels/workbook.xml.rels", std::string(kWorkbookRels)},
                       {"xl/styles.xml", std::string(kStyles)},
                       {"xl/worksheets/sheet1.xml", sheet},
                       {"xl/sharedStrings.xml", strings}},
                      deflate));
}

std::string column_letters(std::uint32_t col) {
  std::string letters;
  // Column letters have no zero digit, hence the step up by one first and the minus one in each
  // round. For col 27 the value is 28: 27 % 26 gives B, 27 / 26 leaves 1, which gives A, so the
  // result is "AB".
  for (++col; col > 0; col = (col - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (col - 1) % 26));
  }
  return letters;
}

// What a generated sheet may hold besides plain numbers and inline strings.
struct Oddities {
  // Swaps rows with later ones, so a piece can hold rows that belong before those of an earlier
  // piece.
  bool rows_out_of_order = false;
  // About a third of the rows lose their number, and with it the references of their cells, so
  // their place depends on what was read before them.
  bool rows_without_numbers = false;
  // The middle row takes the number 1048576, the last row of a sheet, and the rows after it return
  // to their small numbers.
  bool huge_row_numbers = false;
  // Every eleventh row is followed by a comment that holds what looks like the start of a row.
  bool comments = false;
  bool cdata_with_rows = false;  // a cut could fall inside it
  // Despite the name the XML stays well formed: white space may stand before the closing bracket
  // of an end tag.
  bool broken_tag = false;       // only expat can tell
};

// A sheet of `rows` rows and its shared strings: numbers, dates, booleans, errors, inline and
// shared strings with entities and escapes, missing cells and cells without references.
std::pair<std::string, std::string> generated_sheet(std::size_t rows, unsigned seed,
                                                    const Oddities& odd,
                                                    std::size_t string_count = 50) {
  // The fixed seed makes a failing sheet come out the same on the next run. Remainders are taken
  // directly, since the standard fixes this generator's numbers but not those of the distribution
  // classes.
  std::mt19937 random(seed);
  std::string strings = "<sst>";
  for (std::size_t idx = 0; idx < string_count; ++idx) {
    // Every seventh item spreads its text over two runs: item 7 is "rich " and "7", to be joined.
    // Of the others, every fifth carries an entity and an escape, as item 5 does. Item 35 would be
    // both and is written as a rich one.
    strings += idx % 7 == 0
                   ? "<si><r><t>rich </t></r><r><t>" + std::to_string(idx) + "</t></r></si>"
                   : "<si><t xml:space=\"preserve\">s" + std::to_string(idx) +
                         (idx % 5 == 0 ? " &amp; _x000D_" : "") + "</t></si>";
  }
  strings += "</sst>";
  // The declared range covers just the plain rows. The oddities write rows beyond it, such as
  // 99999, so a reader cannot take the dimension as a limit.
  std::string sheet = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      "\n<worksheet><dimension ref=\"A1:H" +
                      std::to_string(rows) + "\"/><sheetData>\n";
  std::vector<std::uint32_t> order(rows);
  for (std::uint32_t idx = 0; idx < rows; ++idx) order[idx] = idx;
  if (odd.rows_out_of_order) {
    // Each round swaps a position with one up to 39 further on. The minimum keeps that in range:
    // with 300 rows, position 290 and a draw of 39 give 299 instead of 329. A single row is left
    // alone, because the loop does not start.
    for (std::size_t idx = 0; idx + 1 < rows; idx += 1 + random() % 5) {
      std::swap(order[idx], order[std::min<std::size_t>(rows - 1, idx + random() % 40)]);
    }
  }
  for (std::size_t at = 0; at < rows; ++at) {
    // The order counts from 0, row numbers in the XML from 1.
    std::uint32_t row = order[at] + 1;
    if (odd.huge_row_numbers && at == rows / 2) row = 1048576;
    // The draw happens only with the oddity on, so switching it on also shifts the random numbers
    // that choose the cells.
    const bool numbered = !odd.rows_without_numbers || random() % 3 != 0;
    sheet += numbered ? "<row r=\"" + std::to_string(row) + "\" spans=\"1:8\">" : "<row>";
    for (std::uint32_t col = 0; col < 8; ++col) {
      if (random() % 6 == 0) continue;  // a missing cell
      // A cell without a reference has to be placed by its position in the row. In a row without a
      // number no cell gets a reference, since that would name the row after all.
      const bool referenced = numbered && random() % 8 != 0;
      std::string cell = referenced ? "<c r=\"" + column_letters(col) + std::to_string(row) + "\""
                                    : std::string("<c");
      // The draw is added to the column, so any kind of cell can turn up in any column.
      switch ((col + random()) % 8) {
        case 0:
          cell += "><v>" + std::to_string(random() % 100000) + "</v></c>";
          break;
        case 1:
          // Style 1 makes this a date, and the half day adds a time: 40000.5 is noon of day 40000.
          cell += " s=\"1\"><v>" + std::to_string(40000 + random() % 9000) + ".5</v></c>";
          break;
        case 2:
          // The remainder keeps the index inside the table, so string_count must not be 0. Indexes
          // past the end are tried in the binary sheets.
          cell += " t=\"s\"><v>" + std::to_string(random() % string_count) + "</v></c>";
          break;
        case 3:
          // The entities and the letter beyond ASCII make the stored bytes differ from the text
          // the cell should hold.
          cell += " t=\"inlineStr\"><is><t>in &lt;" + std::to_string(random() % 100) +
                  "&gt; é</t></is></c>";
          break;
        case 4:
          cell += " t=\"b\"><v>" + std::to_string(random() % 2) + "</v></c>";
          break;
        case 5:
          cell += " t=\"e\"><v>#DIV/0!</v></c>";
          break;
        case 6:
          // A sign, a fraction and an exponent in one number: -7.25e-1 is -0.725.
          cell += "><v>-" + std::to_string(random() % 1000) + ".25e-1</v></c>";
          break;
        default:
          // The formula's own text stands before its result and is not the value. The result
          // carries an escape: "x_x0041_" decodes to "xA".
          cell += " t=\"str\"><f>A1</f><v>x_x0041_</v></c>";
      }
      sheet += cell;
    }
    sheet += "</row>\n";
    // The first comment follows the row at index 3, the next the one at 14. A search for a row tag
    // that ignores comments would cut inside one.
    if (odd.comments && at % 11 == 3) sheet += "<!-- <row r=\"9\"> -->\n";
    // The number rows + 5 is above that of the ordinary rows, so this row is out of order as well
    // when more rows follow. Its CDATA text contains a row tag that is only text.
    if (odd.cdata_with_rows && at == rows / 3) {
      sheet += "<row r=\"" + std::to_string(rows + 5) +
               "\"><c t=\"inlineStr\"><is><t><![CDATA[a <row r=\"3\"> b]]></t></is></c></row>";
    }
    // The end tag has a space before its bracket, so a search for the exact characters of a row's
    // usual end tag passes over it.
    if (odd.broken_tag && at == rows / 2) sheet += "<row r=\"99999\" ><c><v>1</v></c></row >";
  }
  // An element after the sheet data gives the reader of the last piece something other than rows
  // to get through.
  sheet += "</sheetData><mergeCells count=\"0\"/></worksheet>";
  return {sheet, strings};
}

TEST(WorkbookPieces, GeneratedSheetsReadAlike) {
  const struct {
    const char* what;
    Oddities odd;
  } cases[] = {
      {"plain", {}},
      {"rows out of order", {.rows_out_of_order = true}},
      {"rows without numbers", {.rows_without_numbers = true}},
      {"huge row numbers", {.huge_row_numbers = true}},
      {"comments", {.comments = true}},
      {"cdata holding a row tag", {.cdata_with_rows = true}},
      {"white space in end tags", {.broken_tag = true}},
  };
  expect_generated_alike(cases, "xlsx", [](std::size_t rows, const Oddities& odd, bool deflate) {
    // The row count doubles as the seed: each size has its own content, and the stored and
    // deflated books of a case hold the same sheet.
    const auto [sheet, strings] = generated_sheet(rows, static_cast<unsigned>(rows), odd);
    return book_of(sheet, strings, deflate);
  });
}

TEST(WorkbookPieces, DamagedSheetsFailAlike) {
  const auto [sheet, strings] = generated_sheet(300, 5, {});
  // Halving the text can split a tag or a value, so the closing tags are added at an arbitrary
  // place. The row with the large number is added after the root element has ended, where XML
  // allows no further element.
  const struct {
    const char* what;
    std::string sheet;
  } cases[] = {
      {"a row never closed", sheet.substr(0, sheet.size() / 2) + "</sheetData></worksheet>"},
      {"cut short", sheet.substr(0, sheet.size() * 2 / 3)},
      {"a reference beyond the sheet", sheet + "<row r=\"2000000\"/>"},
      {"a stray end tag in the middle",
       sheet.substr(0, sheet.size() / 2) + "</c>" + sheet.substr(sheet.size() / 2)},
  };
  for (const auto& test_case : cases) {
    // Only agreement is checked: whatever the one-thread reader makes of the damage, cells or a
    // message, the pieces must give the same.
    expect_same_cells(book_of(test_case.sheet, strings, true), "xlsx", test_case.what);
  }
}

TEST(WorkbookPieces, LargeSheetReadsAlike) {
  // Many deflated chunks, each cut into several pieces.
  const auto [sheet, strings] = generated_sheet(30000, 11, {.rows_out_of_order = true});
  const WorkbookBytes bytes = book_of(sheet, strings, true);
  const std::string one = read_with({std::size_t{8} << 20, 1}, bytes, "xlsx");
  // Four threads may have six pieces in flight, and this sheet has more than six of 100 KiB, so
  // submit can reach its limit and the inflating thread then waits or reads a piece itself.
  EXPECT_EQ(read_with({std::size_t{100} << 10, 4}, bytes, "xlsx"), one);
  EXPECT_EQ(read_with({std::size_t{1} << 20, 8}, bytes, "xlsx"), one);
}

// --- binary workbooks ------------------------------------------------------------------------

// A record of a binary part: the type and the length, 7 bits a byte, then the body.
std::string record(std::uint32_t type, const std::string& body = "") {
  std::string out;
  // The high bit says that another byte follows. Type 153 is written as 99 01: its low seven bits
  // with the high bit set, then 153 >> 7. At most two bytes are written, so the type must stay
  // below 16384.
  out.push_back(static_cast<char>((type & 0x7F) | (type > 0x7F ? 0x80 : 0)));
  if (type > 0x7F) out.push_back(static_cast<char>(type >> 7));
  std::size_t size = body.size();
  // The loop runs at least once, because an empty body still needs its length byte of 0. A length
  // of 300 becomes AC 02.
  do {
    out.push_back(static_cast<char>((size & 0x7F) | (size > 0x7F ? 0x80 : 0)));
    size >>= 7;
  } while (size > 0);
  return out + body;
}

std::string le32(std::uint32_t value) {
  std::string out;
  // Shifting the value, rather than copying its memory, gives the low byte first on any machine.
  for (int byte = 0; byte < 4; ++byte) out.push_back(static_cast<char>(value >> (8 * byte)));
  return out;
}

std::string le64(std::uint64_t value) {
  return le32(static_cast<std::uint32_t>(value)) + le32(static_cast<std::uint32_t>(value >> 32));
}

// A string with a 32-bit count of UTF-16 code units.
std::string wide(std::u16string_view text) {
  // The count is in code units, not bytes: "rId1" is written as 4 followed by eight bytes. A
  // character outside the basic plane counts as two.
  std::string out = le32(static_cast<std::uint32_t>(text.size()));
  for (const char16_t unit : text) {
    out.push_back(static_cast<char>(unit & 0xFF));
    out.push_back(static_cast<char>(unit >> 8));
  }
  return out;
}

// Widens each char as it is, which gives the right character for ASCII only.
std::u16string ascii16(std::string_view text) { return {text.begin(), text.end()}; }

// Record types of the binary parts.
enum : std::uint32_t {
  // Types up to 127 take one byte in a record and larger ones two, so rows and string items have
  // short headers while the sheet data's begin and end have longer ones.
  kRowRecord = 0,
  kDimensionRecord = 148,
  kSheetDataBeginRecord = 145,
  kSheetDataEndRecord = 146,
  kStringItemRecord = 19,
};

// A cell record: the column (left out by the short forms, types 12-18) and the style, then the
// value.
std::string cell_record(std::uint32_t type, std::uint32_t col, std::uint32_t style,
                        const std::string& value) {
  // The short forms are the long types 1 to 7 raised by 11. They carry no column, so the one
  // passed in is ignored for them.
  const bool short_form = type >= 12 && type <= 18;
  return record(type, (short_form ? "" : le32(col)) + le32(style) + value);
}

WorkbookBytes binary_book_of(const std::string& sheet, const std::string& strings, bool deflate) {
  // In the sheet's record the relationship id comes before the name. That id must match the
  // relationships below, as in the XML book.
  const std::string workbook =
      record(153, le32(0)) + record(156, le32(0) + le32(1) + wide(u"rId1") + wide(u"S"));
  // Style 1 shows dates.
  const std::string styles =
      record(617, le32(2)) + record(47, le32(0xFFFF) + std::string(8, '\0')) +
      record(47, std::string("\xFF\xFF\x0E\x00", 4) + std::string(8, '\0')) + record(618);
  // The relationships are XML in a binary workbook too; only the targets change to .bin parts.
  const std::string rels =
      R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.bin"/>)"
      R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.bin"/>)"
      R"(<Relationship Id="rId3" Type="x/styles" Target="styles.bin"/></Relationships>)";
  return std::make_shared<const std::string>(testing::zip_of({{"xl/workbook.bin", workbook},
                                                              {"xl/_rels/workbook.bin.rels", rels},
                                                              {"xl/styles.bin", styles},
                                                              {"xl/worksheets/sheet1.bin", sheet},
                                                              {"xl/sharedStrings.bin", strings}},
                                                             deflate));
}

// Binary shared strings declare their count in the record that opens them: a count whose string
// list alone would exceed the memory budget is refused before any string is read; a count the
// part cannot hold is not believed.
TEST(BinaryWorkbooks, DeclaredSharedStringsWeighedFirst) {
  // One row with a single cell that refers to shared string 0.
  const std::string sheet = record(kSheetDataBeginRecord) +
                            record(kRowRecord, le32(0) + std::string(13, '\0')) +
                            cell_record(7, 0, 0, le32(0)) + record(kSheetDataEndRecord);
  // The part always holds one real string, whatever count it declares. The padding is a record the
  // reader passes over; it makes the part large when inflated, while its zero bytes deflate to
  // very little.
  const auto strings = [](std::uint32_t declared, std::size_t padding) {
    return record(159, le32(declared) + le32(declared)) +
           record(kStringItemRecord, std::string(1, '\0') + wide(u"a")) +
           (padding != 0 ? record(400, std::string(padding, '\0')) : "") + record(160);
  };
  const ScopedMemoryBudget budget(std::size_t{64} << 20);
  // With 30 MiB of padding the part could hold 31457280 / 5, over 6.2 million items, so the count
  // of 6 million is believed. At 16 bytes a string view on a 64-bit machine the list alone would
  // take 96,000,000 bytes, above the budget of 67,108,864.
  const Result<Table> refused =
      testing::load_book(binary_book_of(sheet, strings(6000000, std::size_t{30} << 20), true),
                         "xlsb", std::nullopt, "/d/t.xlsb");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "File too large to load: t.xlsb");
  // Without padding the part is 23 bytes, room for at most 4 items by the same rule. The count is
  // then ignored, no room is made for it, and the one string loads.
  const Result<Table> loaded = testing::load_book(binary_book_of(sheet, strings(6000000, 0), true),
                                                  "xlsb", std::nullopt, "/d/t.xlsb");
  ASSERT_TRUE(loaded.has_value()) << loaded.error().message;
  // The sheet's only row supplies the column names, so the shared string shows up there and not in
  // a cell.
  EXPECT_EQ(loaded->columns, std::vector<std::string>{"a"});
}

// What a generated binary sheet may hold besides rows of cells.
struct BinaryOddities {
  bool rows_out_of_order = false;
  // The cell comes straight after the start of the sheet data, with no row record to say where it
  // belongs.
  bool cells_before_any_row = false;
  bool rows_before_sheet_data = false;  // the reader passes over them
  bool dimension_among_rows = false;    // pieces must end before it
  bool second_sheet_data = false;       // the sheet data ends and starts again among the rows
  bool records_outside_rows = false;    // unknown records, one- and two-byte types, long bodies
};

// A binary sheet of `rows` rows (with gaps) and its shared strings: numbers as RK (whole, divided
// by 100, floats) and as doubles, dates, booleans, errors, blanks, shared, inline and rich texts,
// formula results, the short cell forms, and texts long enough for three-byte lengths.
std::pair<std::string, std::string> generated_binary_sheet(std::size_t rows, unsigned seed,
                                                           const BinaryOddities& odd,
                                                           std::size_t string_count = 50) {
  std::mt19937 random(seed);
  // Here the declared count is the true one, unlike in the test above.
  std::string strings = record(159, le32(static_cast<std::uint32_t>(string_count)) +
                                        le32(static_cast<std::uint32_t>(string_count)));
  for (std::size_t idx = 0; idx < string_count; ++idx) {
    // The leading byte comes before the text's count. Every fifth string has characters beyond
    // ASCII, which take two and three bytes once turned into UTF-8.
    strings +=
        record(kStringItemRecord, std::string(1, '\0') + wide(ascii16("s" + std::to_string(idx)) +
                                                              (idx % 5 == 0 ? u" é ✓" : u"")));
    // Follows items 3, 20, 37 and so on, so a foreign record can lie close to a cut between
    // strings.
    if (idx % 17 == 3) strings += record(400, "xyz");  // a record the reader passes over
  }
  strings += record(160);
  std::string sheet =
      record(129) +
      record(kDimensionRecord,
             le32(0) + le32(static_cast<std::uint32_t>(rows)) + le32(0) + le32(7)) +
      (odd.rows_before_sheet_data ? record(kRowRecord, le32(0)) + cell_record(5, 0, 0, le64(0)) +
                                        record(kRowRecord, le32(1)) + cell_record(16, 0, 0, le64(0))
                                  : "") +
      record(kSheetDataBeginRecord);
  // The eight bytes are the double 42, in column 2.
  if (odd.cells_before_any_row) sheet += cell_record(5, 2, 0, le64(0x4045000000000000));
  std::vector<std::uint32_t> order(rows);
  std::uint32_t row_number = 0;
  for (std::uint32_t& row : order) {
    // Row numbers in this format count from 0, but the first step is already at least 1, so row 0
    // is not used. One step in four may skip up to two more rows, so neighbours are at most 3
    // apart before any swaps.
    row_number += 1 + (random() % 4 == 0 ? random() % 3 : 0);  // some rows left out
    row = row_number;
  }
  if (odd.rows_out_of_order) {
    for (std::size_t idx = 0; idx + 1 < rows; idx += 1 + random() % 5) {
      std::swap(order[idx], order[std::min<std::size_t>(rows - 1, idx + random() % 40)]);
    }
  }
  for (std::size_t at = 0; at < rows; ++at) {
    // The body is the row's number and 13 zero bytes. The damaged-sheet test searches for exactly
    // these bytes, so the two must change together.
    sheet += record(kRowRecord, le32(order[at]) + std::string(13, '\0'));
    for (std::uint32_t col = 0; col < 8; ++col) {
      if (random() % 6 == 0) continue;  // a missing cell
      // A short form follows its left neighbour straight on.
      const std::uint32_t offset = random() % 3 == 0 ? 11 : 0;
      // Adding 11 turns a long type from 1 to 7 into its short form, 12 to 18. After a missing
      // cell a short form does not land in column col, since only its left neighbour places it.
      const auto cell = [&](std::uint32_t type, std::uint32_t style, const std::string& value) {
        sheet += cell_record(type + offset, col, style, value);
      };
      switch ((col + random()) % 12) {
        case 0:
          // The lowest two bits are flags: 1 for divided by 100, 2 for a whole number. The value 5
          // is stored as 5 * 4 + 2 = 22.
          cell(2, 0, le32((random() % 100000) << 2 | 2));  // RK, whole
          break;
        case 1:
          // Both flags are set, so 40000 is stored as 160003 and read as 400, a day number under
          // the date style.
          cell(2, 1, le32((40000 + random() % 9000) << 2 | 3));  // RK, a date divided by 100
          break;
        case 2:
          // These are the upper bits of the double 100, so dividing by 100 gives 1.
          cell(2, 0, le32(0x40590000 | 1));  // RK, the top of a double, divided by 100
          break;
        case 3:
          // The constant is the double 40000. The 32 random bits reach only the low end of the
          // fraction and add less than 1/32, so the value keeps many digits and stays near 40000,
          // as a date or as a plain number.
          cell(5, random() % 2, le64(0x40E3880000000000 + random()));
          break;
        case 4:
          // Two of the possible indexes, string_count and string_count + 1, lie past the end of
          // the table, so references to strings that do not exist are compared too.
          cell(7, 0, le32(static_cast<std::uint32_t>(random() % (string_count + 2))));
          break;
        case 5:
          cell(6, 0, wide(u"in " + ascii16(std::to_string(random() % 100)) + u" é"));
          break;
        case 6:
          cell(4, 0, std::string(1, static_cast<char>(random() % 2)));
          break;
        case 7:
          cell(3, 0, std::string(1, '\x07'));
          break;
        case 8:
          cell(1, 0, "");
          break;
        case 9:
          // Written without the helper above, because 62 is not among the types that have a short
          // form.
          sheet += record(62, le32(col) + le32(0) + std::string(1, '\x01') + wide(u"rich"));
          break;
        case 10: {  // formula results: a number, a boolean, an error, a text
          // The value's layout has to match the type drawn: a counted text for 8, the double 1.5
          // for 9, one byte for 10 and 11. Two zero bytes follow the value in each.
          const std::uint32_t type = 8 + random() % 4;
          const std::string value = type == 8   ? wide(u"f")
                                    : type == 9 ? le64(0x3FF8000000000000)
                                                : std::string(1, '\x01');
          sheet += record(type, le32(col) + le32(0) + value + std::string(2, '\0'));
          break;
        }
        default:
          // 9000 units are 18000 bytes, above the 16383 that two length bytes can express; 70
          // units need two. The long text is also larger than a piece of 4096 bytes, so a cut may
          // have to wait for more of the part.
          cell(6, 0, wide(std::u16string(at % 97 == 0 ? 9000 : 70, u'x')));
      }
    }
    if (odd.records_outside_rows && at % 7 == 2) {
      // A type and a length of two bytes each, with one-byte types around them. A reader that
      // steps wrongly over any of the three would lose its place for the rows that follow.
      sheet += record(37) + record(1000, std::string(300, 'z')) + record(38);
    }
    if (odd.dimension_among_rows && at == rows / 2) {
      sheet += record(kDimensionRecord, le32(0) + le32(3) + le32(0) + le32(2));
    }
    if (odd.second_sheet_data && at == rows / 2) {
      // The row between the end and the new beginning lies outside the sheet data. A piece that
      // starts there on its own cannot tell, as its handler assumes it is inside.
      sheet += record(kSheetDataEndRecord) + record(kRowRecord, le32(3)) +
               cell_record(5, 0, 0, le64(0x4000000000000000)) + record(kSheetDataBeginRecord);
    }
  }
  // Records after the sheet data, one of them with a body, are left for the reader of the last
  // piece.
  sheet += record(kSheetDataEndRecord) + record(476, std::string(40, '\0')) + record(130);
  return {sheet, strings};
}

TEST(WorkbookPieces, GeneratedBinarySheetsReadAlike) {
  const struct {
    const char* what;
    BinaryOddities odd;
  } cases[] = {
      {"plain", {}},
      {"rows out of order", {.rows_out_of_order = true}},
      {"cells before any row", {.cells_before_any_row = true}},
      {"rows before the sheet data", {.rows_before_sheet_data = true}},
      {"a dimension among the rows", {.dimension_among_rows = true}},
      {"the sheet data ended and begun again", {.second_sheet_data = true}},
      {"records between rows", {.records_outside_rows = true}},
  };
  expect_generated_alike(cases, "xlsb",
                         [](std::size_t rows, const BinaryOddities& odd, bool deflate) {
                           const auto [sheet, strings] =
                               generated_binary_sheet(rows, static_cast<unsigned>(rows), odd);
                           return binary_book_of(sheet, strings, deflate);
                         });
}

TEST(WorkbookPieces, DamagedBinarySheetsFailAlike) {
  const auto [sheet, strings] = generated_binary_sheet(300, 5, {});
  // The place of a row in the middle (rows are left out here and there).
  std::size_t middle = std::string::npos;
  // Neighbouring rows are at most 3 apart, so one of 150, 151 and 152 is present and the search
  // ends early. The upper bound only keeps a changed generator from looping on.
  for (std::uint32_t row = 150; middle == std::string::npos && row < 300; ++row) {
    middle = sheet.find(record(kRowRecord, le32(row) + std::string(13, '\0')));
  }
  ASSERT_NE(middle, std::string::npos);
  // The offset just past the row record, where the row's first cell begins; a record inserted here
  // belongs to that row.
  const std::size_t in_row = middle + record(kRowRecord, std::string(17, '\0')).size();
  // 26 is not a multiple of 5, so this item is the bare "s26" and its bytes can be written out in
  // full for the search.
  const std::size_t string_26 = strings.find(record(kStringItemRecord, '\0' + wide(u"s26")));
  ASSERT_NE(string_26, std::string::npos);
  // Most cases splice a bad record in at the middle row, so good rows come before and after it. 1
  // << 20 and 1 << 14 are the first row and column numbers outside a sheet, counting from 0. The
  // last shared string claims 255 units but has none.
  const struct {
    const char* what;
    std::string sheet;
    std::string strings;
  } cases[] = {
      {"cut short in a record", sheet.substr(0, sheet.size() * 2 / 3), strings},
      {"a type of three bytes", sheet.substr(0, middle) + "\x81\x81\x01\x00" + sheet.substr(middle),
       strings},
      {"a length of five bytes",
       sheet.substr(0, middle) + "\x01\xFF\xFF\xFF\xFF\x01" + sheet.substr(middle), strings},
      {"a row beyond the sheet",
       sheet.substr(0, middle) + record(kRowRecord, le32(1u << 20)) + sheet.substr(middle),
       strings},
      {"a column beyond the sheet",
       sheet.substr(0, in_row) + cell_record(5, 1u << 14, 0, le64(0)) + sheet.substr(in_row),
       strings},
      {"a row record too short",
       sheet.substr(0, middle) + record(kRowRecord, "ab") + sheet.substr(middle), strings},
      {"a text longer than its record",
       sheet.substr(0, in_row) + cell_record(6, 0, 0, le32(1000) + "ab") + sheet.substr(in_row),
       strings},
      {"shared strings cut short", sheet, strings.substr(0, strings.size() / 2)},
      {"a shared string longer than its record", sheet,
       strings.substr(0, string_26) + record(kStringItemRecord, std::string("\0\xFF\0\0\0", 5)) +
           strings.substr(string_26)},
  };
  for (const auto& test_case : cases) {
    expect_same_cells(binary_book_of(test_case.sheet, test_case.strings, true), "xlsb",
                      test_case.what);
  }
}

TEST(WorkbookPieces, LargeBinarySheetReadsAlike) {
  // 20,000 shared strings make their part larger than 100 KiB, so in the first comparison the
  // strings outgrow a piece as well as the sheet. At 1 MiB they fit in one.
  const auto [sheet, strings] = generated_binary_sheet(30000, 11, {}, 20000);
  const WorkbookBytes bytes = binary_book_of(sheet, strings, true);
  const std::string one = read_with({std::size_t{8} << 20, 1}, bytes, "xlsb");
  EXPECT_EQ(read_with({std::size_t{100} << 10, 4}, bytes, "xlsb"), one);
  EXPECT_EQ(read_with({std::size_t{1} << 20, 8}, bytes, "xlsb"), one);
}

TEST(WorkbookPieces, SheetsBeyondTheMemoryBudgetAreRefusedAlike) {
  // A sheet of 20,000 rows holds about 2.5 MB of cells; its shared strings about 2 MB when there
  // are 40,000 of them.
  const struct {
    const char* what;
    std::size_t rows;
    std::size_t strings;
    std::size_t budget;
    // What the one-thread reader must answer. Without it both ways of reading could be wrong
    // together and still agree.
    bool refused;
  } cases[] = {
      {"the cells", 20000, 50, std::size_t{1} << 20, true},
      {"the cells with the shared strings", 20000, 40000, std::size_t{3} << 20, true},
      {"the shared strings alone", 10, 40000, std::size_t{1} << 20, true},
      {"everything within", 20000, 40000, std::size_t{64} << 20, false},
  };
  const struct {
    std::string_view extension;
    WorkbookBytes (*book)(std::size_t rows, std::size_t strings);
  } formats[] = {
      {"xlsx",
       [](std::size_t rows, std::size_t string_count) {
         const auto [sheet, strings] = generated_sheet(rows, 3, {}, string_count);
         return book_of(sheet, strings, true);
       }},
      {"xlsb",
       [](std::size_t rows, std::size_t string_count) {
         const auto [sheet, strings] = generated_binary_sheet(rows, 3, {}, string_count);
         return binary_book_of(sheet, strings, true);
       }},
  };
  const auto refused = [](const std::string& text) {
    // book_text passes "book" as the file's name, and that is the name the message ends in.
    return text.find("File too large to load: book") != std::string::npos;
  };
  for (const auto& format : formats) {
    // At the edge: the least budget (to 64 KiB) the one-thread reader loads the sheet of 20,000
    // rows within. The pieces load it as well (whatever room their merged columns took); just
    // below, where the one-thread reader refuses it, they may still fit.
    const WorkbookBytes edge_book = format.book(20000, 50);
    // The search relies on the sheet being refused at low and loaded at high. The first case above
    // checks the lower end with the same rows and strings, and the expectation after the search
    // checks the upper one. Ten halvings bring the 63 MiB between them below 64 KiB.
    std::size_t low = std::size_t{1} << 20, high = std::size_t{64} << 20;
    while (high - low > (std::size_t{64} << 10)) {
      // A refusal at the midpoint raises low to it and a successful load lowers high to it, so the
      // two ends keep their meaning in each round.
      const std::size_t middle = low + (high - low) / 2;
      const ScopedMemoryBudget budget(middle);
      (refused(read_with({std::size_t{8} << 20, 1}, edge_book, format.extension)) ? low : high) =
          middle;
    }
    {
      // The inner block ends this budget before the cases below set their own.
      const ScopedMemoryBudget budget(high);
      const std::string one = read_with({std::size_t{8} << 20, 1}, edge_book, format.extension);
      EXPECT_FALSE(refused(one)) << format.extension;
      for (const PieceTuning tuning : {PieceTuning{4096, 4}, PieceTuning{64 << 10, 3}}) {
        // The pieces may use memory differently and exceed the budget where one thread does not.
        // That ends in kRetry, and the part is read again in one piece, which is why the texts
        // must still match.
        EXPECT_EQ(read_with(tuning, edge_book, format.extension), one)
            << format.extension << " in pieces of " << tuning.piece_bytes << " at " << high;
      }
    }
    for (const auto& test_case : cases) {
      const WorkbookBytes bytes = format.book(test_case.rows, test_case.strings);
      const ScopedMemoryBudget budget(test_case.budget);
      const std::string one = read_with({std::size_t{8} << 20, 1}, bytes, format.extension);
      // Checks the one-thread reader against the table first, so a wrong size estimate shows up
      // here and not as a difference between the readers.
      EXPECT_EQ(refused(one), test_case.refused) << format.extension << ": " << test_case.what;
      for (const PieceTuning tuning : {PieceTuning{4096, 4}, PieceTuning{64 << 10, 3}}) {
        // For a refused sheet this compares the messages, for a loaded one the cells.
        EXPECT_EQ(read_with(tuning, bytes, format.extension), one)
            << format.extension << ": " << test_case.what << " in pieces of " << tuning.piece_bytes;
      }
    }
  }
}

}  // namespace
}  // namespace rend
