/*
 * Tests write_xlsx by what it leaves on disk: a small table is built, written into dir_, and the
 * result is judged by reading the workbook back as JSON, by the end of its raw sheet XML, or by
 * the bytes of a file that was already there. Several tests also compare the whole folder listing,
 * so a leftover temporary file fails them. The limit tests sit exactly on and one past each bound.
 */
#include "write/xlsx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "write/test_results.h"

namespace rend {
namespace {

namespace fs = std::filesystem;

// Adds nothing of its own: dir_ comes from WriteTest, and the folder listings hold only if it
// starts out empty for each test.
class XlsxTest : public testing::WriteTest {};

// 250 letters plus ".xlsx" make 255 bytes, the longest file name common Linux file systems accept.
TEST_F(XlsxTest, WorkbookUnderTheLongestName) {
  // The temporary file beside it must not need a longer name than the result.
  const std::string name = std::string(250, 'n') + ".xlsx";
  const auto saved = write_xlsx(rows_table({"a"}, Json::parse(R"([[1]])")), dir_ / name);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{name});
}

TEST_F(XlsxTest, WorkbookReadsBackExactly) {
  const Table table = rows_table({"num", "text", "", "flag"}, Json::parse(R"([
        [0.30000000000000004, "a & <b> \"c\"", "x", true],
        [1e300, "  padded ", null, false],
        [5e-324, "two\nlines", "", null],
        [18446744073709551615, "ünï €", 1, null],
        [-9223372036854775807, "ctl\u0001x", 2.5, true],
        [9007199254740993, "_x0041_ lit", [1, "a"], null],
        [3.0, "2024-01-31", -0.0, null],
        [null, null, null, null]
      ])"));
  const fs::path path = dir_ / "out.xlsx";
  const auto saved = write_xlsx(table, path);
  ASSERT_TRUE(saved) << saved.error().message;
  const Json book = read_workbook(path);
  EXPECT_EQ(book["sheets"], Json::parse(R"(["Sheet1"])"));
  // The header and seven data rows; the eighth data row is all null and adds no cell.
  const Json& rows = book["rows"];
  // openpyxl stops at the last row that holds a cell.
  ASSERT_EQ(rows.size(), 8u);
  // The third column has an empty name, so its header cell is empty rather than an empty string.
  EXPECT_EQ(rows[0], Json::parse(R"([{"t":"str","v":"num"},{"t":"str","v":"text"},
                                     {"t":"NoneType","v":null},{"t":"str","v":"flag"}])"));
  // Integers beyond 2^53 come back as the nearest double: 9007199254740993 lies halfway between
  // two and reads as 9007199254740992.
  const double expected_numbers[] = {
      0.30000000000000004, 1e300, 5e-324, 18446744073709551615.0, -9223372036854775807.0,
      9007199254740992.0,  3.0};
  for (std::size_t row_idx = 0; row_idx < 7; ++row_idx) {
    SCOPED_TRACE(row_idx);
    const Json& cell = rows[row_idx + 1][0];
    EXPECT_EQ(cell["v"].get<double>(), expected_numbers[row_idx]);
  }
  EXPECT_EQ(rows[1][1]["v"], "a & <b> \"c\"");
  EXPECT_EQ(rows[2][1]["v"], "  padded ");
  EXPECT_EQ(rows[3][1]["v"], "two\nlines");
  EXPECT_EQ(rows[4][1]["v"], "ünï €");
  // Left as it was, "_x0041_" would be read as an escape for "A", so its first underscore is
  // itself written as "_x005F_".
  EXPECT_EQ(rows[6][1]["v"], "_x005F_x0041_ lit");  // the format's escape, kept by openpyxl
  EXPECT_EQ(rows[7][1]["v"], "2024-01-31");         // dates stay texts
  EXPECT_EQ(rows[1][3], Json::parse(R"({"t":"bool","v":true})"));
  EXPECT_EQ(rows[2][3], Json::parse(R"({"t":"bool","v":false})"));
  EXPECT_EQ(rows[3][2]["v"], nullptr);  // null
  EXPECT_EQ(rows[3][3]["v"], nullptr);  // empty text
  EXPECT_EQ(rows[6][2]["v"], "[1,\"a\"]");
  // -0.0 == 0.0 holds, so only the sign bit shows that the minus survived.
  EXPECT_TRUE(std::signbit(rows[7][2]["v"].get<double>()));
  EXPECT_EQ(rows[8 - 1].size(), 4u);
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"out.xlsx"});
}

TEST_F(XlsxTest, WorkbookNoRowsHasTheHeaderOnly) {
  ASSERT_TRUE(write_xlsx(rows_table({"a", "b"}, Json::array()), dir_ / "empty.xlsx"));
  EXPECT_EQ(read_workbook(dir_ / "empty.xlsx")["rows"],
            Json::parse(R"([[{"t":"str","v":"a"},{"t":"str","v":"b"}]])"));
}

TEST_F(XlsxTest, WorkbookLimitsLeaveNothingOnDisk) {
  const std::string long_text(32768, 'x');
  // Each "é" takes two bytes in UTF-8, 65,534 in all, so this text fits only if the limit counts
  // characters.
  std::string long_wide;
  for (int count = 0; count < 32767; ++count) long_wide += "é";  // 32,767 characters
  const fs::path path = dir_ / "limits.xlsx";
  struct Case {
    const char* name;
    Table table;
    // Empty when the table is within the limits.
    std::optional<std::string_view> error;
  };
  Table wide;
  // Index 16384 is the 16,385th column, one too many; it alone has a name, since empty names write
  // no cell.
  for (std::size_t col_idx = 0; col_idx <= 16384; ++col_idx) {
    wide.add_column(col_idx == 16384 ? "last" : "", ColumnBuilder().finish());
  }
  // Cells are written row by row: the name beyond the last column comes before the long text.
  Table long_then_wide = rows_table({"a", ""}, Json::array({Json::array({long_text, nullptr})}));
  // Starts at 2 because the table already has two columns; each added one holds a single null to
  // match its one row.
  for (std::size_t col_idx = 2; col_idx <= 16384; ++col_idx) {
    ColumnBuilder nulls;
    nulls.push(CellValue::null());
    long_then_wide.add_column(col_idx == 16384 ? "last" : "", nulls.finish());
  }
  // In the tall cases the header takes row 1, so the last of 1,048,576 values falls on row
  // 1,048,577; a null there needs no cell and is accepted.
  const Case cases[] = {
      {"text too long", rows_table({"a"}, Json::array({Json::array({long_text})})),
       kExcelStringLimit},
      {"name too long", rows_table({long_text}, Json::array()), kExcelStringLimit},
      {"longest text fits", rows_table({"a"}, Json::array({Json::array({long_wide})})), {}},
      {"column beyond the sheet", std::move(wide), kExcelLimits},
      {"first refused cell decides", std::move(long_then_wide), kExcelLimits},
      {"row beyond the sheet", tall_column(1048576, CellValue::uint(1)), kExcelLimits},
      {"empty row beyond the sheet", tall_column(1048576, CellValue::null()), {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    // The stream is a temporary, closed at the end of this statement, so the text is on file
    // before write_xlsx runs. With the path taken and kKeep, a table that fits yields kPathTaken,
    // while a refused one must still report its limit.
    std::ofstream(path) << "keep me";
    const auto saved = write_xlsx(test.table, path, Existing::kKeep);
    if (test.error) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message, *test.error);
      EXPECT_EQ(read_bytes(path), "keep me");
    } else {
      ASSERT_TRUE(saved) << saved.error().message;
      EXPECT_EQ(*saved, SaveOutcome::kPathTaken);
      EXPECT_EQ(read_bytes(path), "keep me");
    }
    EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"limits.xlsx"});
    fs::remove(path);
  }
}

TEST_F(XlsxTest, WorkbookLastRowThatFits) {
  const fs::path path = dir_ / "tall.xlsx";
  // 1,048,575 values under the header end exactly on row 1,048,576.
  ASSERT_TRUE(write_xlsx(tall_column(1048575, CellValue::text_ref("last")), path));
  EXPECT_TRUE(sheet_xml(path).ends_with(
      R"(<row r="1048576"><c r="A1048576" t="inlineStr"><is><t>last</t></is></c></row>)"
      "</sheetData></worksheet>"));
}

}  // namespace
}  // namespace rend
