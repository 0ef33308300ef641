// The workbook readers against what reference readers see in real-world files: for every sheet
// listed in tests/fixtures/workbooks/expected.json (written by make_expected.py there), the
// sheet names in order, the used range and the text of every cell.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/cell_text.h"
#include "core/test_tables.h"
#include "workbook/reader.h"
#include "workbook/test_books.h"

namespace rend {
namespace {

const std::filesystem::path kFixtures =
    std::filesystem::path(SORVEL_SOURCE_DIR) / "tests" / "fixtures" / "workbooks";

// Binary mode keeps the bytes exact. A file that cannot be opened gives an empty string, so the
// failure surfaces when the book is opened.
std::string read_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Where our sheet names differ from the reference reader's on purpose.
struct KnownDifference {
  std::string_view file;
  std::vector<std::string> sheet_names;  // ours
  // For the maintainer only; the comparison does not use it.
  std::string_view why;
};
const KnownDifference kKnownDifferences[] = {
    {"any_sheets.xls",
     {"Visible", "Hidden", "VeryHidden", "Chart"},
     "xlrd leaves chart sheets out; we list them in every format, as openpyxl does for xlsx"},
    {"strict_iso_paths.xlsx", {"ml_out"}, "openpyxl 3.0 does not find the sheets of strict OOXML"},
};

// A listed file has its whole name list replaced by ours, so an entry must give every sheet in
// order, not just the ones that differ.
Json expected_sheet_names(std::string_view file, const Json& book) {
  for (const KnownDifference& known : kKnownDifferences) {
    if (known.file == file) return Json(known.sheet_names);
  }
  return book["sheet_names"];
}

// The header counts towards `max_rows`: a limit of 3 gives the header and two further rows. An
// empty range gives no rows at all, matching an empty list in the JSON.
std::vector<std::vector<std::string>> range_texts(const SheetCells::Range& range,
                                                  std::size_t max_rows) {
  std::vector<std::vector<std::string>> rows;
  if (range.header.empty()) return rows;
  rows.emplace_back();
  for (const CellValue& cell : range.header) rows.back().push_back(value_to_text(cell));
  for (std::size_t row_idx = 0; row_idx < range.row_count && rows.size() < max_rows; ++row_idx) {
    rows.emplace_back();
    for (const ColumnPtr& column : range.columns) {
      rows.back().push_back(value_to_text(column->cells[row_idx]));
    }
  }
  return rows;
}

TEST(WorkbookReference, SheetsReadAsTheReferenceReadersSeeThem) {
  std::ifstream in(kFixtures / "expected.json");
  ASSERT_TRUE(in) << kFixtures;
  const Json expected = Json::parse(in);
  // Guards against a cut-down expectation file, with which the loop below would pass having
  // checked little or nothing.
  ASSERT_GT(expected.size(), 50u);
  for (const auto& [file, book] : expected.items()) {
    SCOPED_TRACE(file);
    // Drops the dot; a listed file without an extension would make substr() throw.
    const std::string extension = std::filesystem::path(file).extension().string().substr(1);
    auto reader = testing::open_book(
        std::make_shared<const std::string>(read_bytes(kFixtures / file)), extension);
    ASSERT_TRUE(reader.has_value());
    EXPECT_EQ(Json(reader->sheet_names), expected_sheet_names(file, book));
    for (const Json& sheet : book["sheets"]) {
      const std::string name = sheet["name"];
      SCOPED_TRACE(name);
      const auto found = std::find(reader->sheet_names.begin(), reader->sheet_names.end(), name);
      ASSERT_NE(found, reader->sheet_names.end());
      // Each sheet gets fresh cells, set to the workbook's own date system, since that decides
      // which date a serial stands for.
      SheetCells cells(reader->date_system);
      SheetCells::Range range;
      ASSERT_TRUE(reader->read_sheet(found - reader->sheet_names.begin(), cells));
      ASSERT_TRUE(cells.finish(range));
      // `row_count` leaves out the header, so a header with four further rows has height 5; an
      // empty range must give 0, not 1.
      const std::size_t height = range.header.empty() ? 0 : range.row_count + 1;
      EXPECT_EQ(height, sheet["height"].get<std::size_t>());
      EXPECT_EQ(range.columns.size(), sheet["width"].get<std::size_t>());
      const Json rows = sheet["rows"];
      // Only as many rows as the JSON lists are compared; the height check above covers the full
      // extent.
      EXPECT_EQ(Json(range_texts(range, rows.size())), rows);
    }
  }
}

}  // namespace
}  // namespace rend
