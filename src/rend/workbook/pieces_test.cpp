// Sheets and shared strings read in pieces on several threads give exactly the cells (kinds and
// values) of the one-thread reader, on real files, on generated sheets of every kind of content
// and on sheets the pieces cannot be cut from or read.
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
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every sheet of the book: names, then each cell's kind and text, or the failure.
std::string book_text(const WorkbookBytes& bytes, std::string_view extension) {
  const std::optional<WorkbookReader> reader = testing::open_book(bytes, extension);
  if (!reader) return "cannot open";
  std::string text;
  for (const std::string& sheet : reader->sheet_names) {
    const Result<Table> table = testing::load_book(bytes, extension, sheet, "book");
    text += "sheet " + sheet + ": ";
    if (!table) {
      text += table.error().message + "\n";
      continue;
    }
    for (const std::string& name : table->columns) text += name + "|";
    text += "\n";
    for (std::size_t row = 0; row < table->row_count; ++row) {
      for (std::size_t col = 0; col < table->column_count(); ++col) {
        const CellValue& cell = table->cell(row, col);
        text += std::to_string(static_cast<int>(cell.kind())) + ":" + value_to_text(cell) + "|";
      }
      text += "\n";
    }
  }
  return text;
}

std::string read_with(const PieceTuning& tuning, const WorkbookBytes& bytes,
                      std::string_view extension) {
  const PieceTuning saved = piece_tuning();
  piece_tuning() = tuning;
  std::string text = book_text(bytes, extension);
  piece_tuning() = saved;
  return text;
}

// The book read in pieces of several sizes on several threads, each time against one thread.
void expect_same_cells(const WorkbookBytes& bytes, std::string_view extension,
                       const std::string& what) {
  const std::string one = read_with({std::size_t{8} << 20, 1}, bytes, extension);
  for (const PieceTuning tuning : {PieceTuning{1, 4}, PieceTuning{97, 3}, PieceTuning{4096, 2},
                                   PieceTuning{std::size_t{8} << 20, 4}}) {
    EXPECT_EQ(read_with(tuning, bytes, extension), one)
        << what << " in pieces of " << tuning.piece_bytes << " on " << tuning.threads;
  }
}

TEST(WorkbookPieces, FixturesReadAlike) {
  std::size_t books = 0;
  for (const std::filesystem::path& folder :
       {kRoot / "tests" / "fixtures" / "workbooks",
        std::filesystem::path("/work/shared/fixtures/workbooks")}) {
    if (!std::filesystem::is_directory(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      const std::string extension = entry.path().extension().string();
      if (extension != ".xlsx" && extension != ".xlsm" && extension != ".xlsb") continue;
      const auto bytes = std::make_shared<const std::string>(read_bytes(entry.path()));
      expect_same_cells(bytes, extension.substr(1), entry.path().filename().string());
      ++books;
    }
  }
  EXPECT_GT(books, 0u);
}

constexpr std::string_view kWorkbookXml =
    R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
    R"(<sheets><sheet name="S" sheetId="1" r:id="rId1"/></sheets></workbook>)";
constexpr std::string_view kWorkbookRels =
    R"(<Relationships><Relationship Id="rId1" Type="x/worksheet" Target="worksheets/sheet1.xml"/>)"
    R"(<Relationship Id="rId2" Type="x/sharedStrings" Target="sharedStrings.xml"/>)"
    R"(<Relationship Id="rId3" Type="x/styles" Target="styles.xml"/></Relationships>)";
// Style 1 shows dates.
constexpr std::string_view kStyles =
    R"(<styleSheet><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="14"/></cellXfs></styleSheet>)";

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
  for (++col; col > 0; col = (col - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (col - 1) % 26));
  }
  return letters;
}

// What a generated sheet may hold besides plain numbers and inline strings.
struct Oddities {
  bool rows_out_of_order = false;
  bool rows_without_numbers = false;
  bool huge_row_numbers = false;
  bool comments = false;
  bool cdata_with_rows = false;  // a cut could fall inside it
  bool broken_tag = false;       // only expat can tell
};

// A sheet of `rows` rows and its shared strings: numbers, dates, booleans, errors, inline and
// shared strings with entities and escapes, missing cells and cells without references.
std::pair<std::string, std::string> generated_sheet(std::size_t rows, unsigned seed,
                                                    const Oddities& odd,
                                                    std::size_t string_count = 50) {
  std::mt19937 random(seed);
  std::string strings = "<sst>";
  for (std::size_t idx = 0; idx < string_count; ++idx) {
    strings += idx % 7 == 0
                   ? "<si><r><t>rich </t></r><r><t>" + std::to_string(idx) + "</t></r></si>"
                   : "<si><t xml:space=\"preserve\">s" + std::to_string(idx) +
                         (idx % 5 == 0 ? " &amp; _x000D_" : "") + "</t></si>";
  }
  strings += "</sst>";
  std::string sheet = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                      "\n<worksheet><dimension ref=\"A1:H" +
                      std::to_string(rows) + "\"/><sheetData>\n";
  std::vector<std::uint32_t> order(rows);
  for (std::uint32_t idx = 0; idx < rows; ++idx) order[idx] = idx;
  if (odd.rows_out_of_order) {
    for (std::size_t idx = 0; idx + 1 < rows; idx += 1 + random() % 5) {
      std::swap(order[idx], order[std::min<std::size_t>(rows - 1, idx + random() % 40)]);
    }
  }
  for (std::size_t at = 0; at < rows; ++at) {
    std::uint32_t row = order[at] + 1;
    if (odd.huge_row_numbers && at == rows / 2) row = 1048576;
    const bool numbered = !odd.rows_without_numbers || random() % 3 != 0;
    sheet += numbered ? "<row r=\"" + std::to_string(row) + "\" spans=\"1:8\">" : "<row>";
    for (std::uint32_t col = 0; col < 8; ++col) {
      if (random() % 6 == 0) continue;  // a missing cell
      const bool referenced = numbered && random() % 8 != 0;
      std::string cell = referenced ? "<c r=\"" + column_letters(col) + std::to_string(row) + "\""
                                    : std::string("<c");
      switch ((col + random()) % 8) {
        case 0:
          cell += "><v>" + std::to_string(random() % 100000) + "</v></c>";
          break;
        case 1:
          cell += " s=\"1\"><v>" + std::to_string(40000 + random() % 9000) + ".5</v></c>";
          break;
        case 2:
          cell += " t=\"s\"><v>" + std::to_string(random() % string_count) + "</v></c>";
          break;
        case 3:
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
          cell += "><v>-" + std::to_string(random() % 1000) + ".25e-1</v></c>";
          break;
        default:
          cell += " t=\"str\"><f>A1</f><v>x_x0041_</v></c>";
      }
      sheet += cell;
    }
    sheet += "</row>\n";
    if (odd.comments && at % 11 == 3) sheet += "<!-- <row r=\"9\"> -->\n";
    if (odd.cdata_with_rows && at == rows / 3) {
      sheet += "<row r=\"" + std::to_string(rows + 5) +
               "\"><c t=\"inlineStr\"><is><t><![CDATA[a <row r=\"3\"> b]]></t></is></c></row>";
    }
    if (odd.broken_tag && at == rows / 2) sheet += "<row r=\"99999\" ><c><v>1</v></c></row >";
  }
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
  for (const auto& test_case : cases) {
    for (const std::size_t rows : {1, 2, 40, 300}) {
      for (const bool deflate : {false, true}) {
        const auto [sheet, strings] =
            generated_sheet(rows, static_cast<unsigned>(rows), test_case.odd);
        expect_same_cells(book_of(sheet, strings, deflate), "xlsx",
                          std::string(test_case.what) + ", " + std::to_string(rows) + " rows");
      }
    }
  }
}

TEST(WorkbookPieces, DamagedSheetsFailAlike) {
  const auto [sheet, strings] = generated_sheet(300, 5, {});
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
    expect_same_cells(book_of(test_case.sheet, strings, true), "xlsx", test_case.what);
  }
}

TEST(WorkbookPieces, SheetsBeyondTheMemoryBudgetAreRefusedAlike) {
  // A sheet of 20,000 rows holds about 2.3 MB of cells; its shared strings about 2 MB when there
  // are 40,000 of them.
  const struct {
    const char* what;
    std::size_t rows;
    std::size_t strings;
    std::size_t budget;
    bool refused;
  } cases[] = {
      {"the cells", 20000, 50, std::size_t{1} << 20, true},
      {"the cells with the shared strings", 20000, 40000, std::size_t{3} << 20, true},
      {"the shared strings alone", 10, 40000, std::size_t{1} << 20, true},
      {"everything within", 20000, 40000, std::size_t{64} << 20, false},
  };
  for (const auto& test_case : cases) {
    const auto [sheet, strings] = generated_sheet(test_case.rows, 3, {}, test_case.strings);
    const WorkbookBytes bytes = book_of(sheet, strings, true);
    const ScopedMemoryBudget budget(test_case.budget);
    const std::string one = read_with({std::size_t{8} << 20, 1}, bytes, "xlsx");
    EXPECT_EQ(one.find("File too large to load: book") != std::string::npos, test_case.refused)
        << test_case.what;
    for (const PieceTuning tuning : {PieceTuning{4096, 4}, PieceTuning{64 << 10, 3}}) {
      EXPECT_EQ(read_with(tuning, bytes, "xlsx"), one)
          << test_case.what << " in pieces of " << tuning.piece_bytes;
    }
  }
}

TEST(WorkbookPieces, LargeSheetReadsAlike) {
  // Many deflated chunks, each cut into several pieces.
  const auto [sheet, strings] = generated_sheet(30000, 11, {.rows_out_of_order = true});
  const WorkbookBytes bytes = book_of(sheet, strings, true);
  const std::string one = read_with({std::size_t{8} << 20, 1}, bytes, "xlsx");
  EXPECT_EQ(read_with({std::size_t{100} << 10, 4}, bytes, "xlsx"), one);
  EXPECT_EQ(read_with({std::size_t{1} << 20, 8}, bytes, "xlsx"), one);
}

}  // namespace
}  // namespace rend
