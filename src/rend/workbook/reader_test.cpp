// The workbook branch of loading: the cell rules, the header rules, the date column rewrite and
// the messages, over small books written in every format by tests/fixtures/gen/make-books.js.
#include "workbook/reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>

#include "core/cell_text.h"
#include "load/loader.h"

namespace rend {
namespace {

// Paths start from the source tree the build passes in, so the tests do not depend on the folder
// they are run from.
const std::filesystem::path kFixtures =
    std::filesystem::path(SORVEL_SOURCE_DIR) / "tests" / "fixtures" / "workbooks";
// Built from kFixtures, so it has to stay below it: objects of one source file are initialised in
// the order they are declared.
const std::filesystem::path kGenerated = kFixtures / "gen";

// The rules book in each format the generator writes.
const char* const kRulesBooks[] = {"rules.xlsx", "rules.xlsm", "rules.xlsb", "rules.xls",
                                   "rules_biff5.xls"};

// Nulls come out as "" here, so comparing these lists cannot tell a null cell from an empty text;
// tests that care ask is_null() as well. A missing column gives an empty list, which then shows up
// as a plain mismatch against the expected texts.
std::vector<std::string> column_texts(const Table& table, std::string_view name) {
  std::vector<std::string> texts;
  const auto col_idx = table.find(name);
  if (!col_idx) return texts;
  for (const CellValue& cell : table.column(*col_idx).cells) texts.push_back(value_to_text(cell));
  return texts;
}

// A failed load is recorded with the loader's message and an empty Table is returned, so the test
// goes on. Callers that index cells must therefore assert the row count first.
Table load_sheet(const std::filesystem::path& path, std::optional<std::string_view> sheet) {
  Result<LoadedTable> loaded = load_table(path, sheet);
  EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message);
  return loaded ? std::move(loaded->table) : Table{};
}

TEST(ExcelDateText, SerialsToDates) {
  // The 1900 rows pin the shift below serial 60. Counting days from 1899-12-30, 61 gives
  // 1900-03-01 and 60 gives 1900-02-28; 59 is moved up one day and lands on 1900-02-28 too, and 1
  // becomes 1900-01-01. A negative serial rounds down, not towards zero: -1.5 shifted is -0.5,
  // which falls in the day before 1899-12-30.
  const struct {
    double serial;
    DateSystem system;
    std::string_view text;
  } cases[] = {
      {45000, DateSystem::k1900, "2023-03-15"},
      {60, DateSystem::k1900, "1900-02-28"},  // the 29 February 1900 that never was
      {59, DateSystem::k1900, "1900-02-28"},
      {61, DateSystem::k1900, "1900-03-01"},
      {1, DateSystem::k1900, "1900-01-01"},
      {0.5, DateSystem::k1900, "1899-12-31"},  // a time of day alone
      {0, DateSystem::k1900, "1899-12-31"},
      {45000.75, DateSystem::k1900, "2023-03-15"},          // the time is dropped
      {45000.9999999999, DateSystem::k1900, "2023-03-16"},  // rounds to the next midnight
      {-1.5, DateSystem::k1900, "1899-12-29"},              // before the epoch: the day it falls in
      {0, DateSystem::k1904, "1904-01-01"},
      {1, DateSystem::k1904, "1904-01-02"},
      {2958465, DateSystem::k1900, "9999-12-31"},
      {1e8, DateSystem::k1900, "100000000"},  // beyond the representable years: the serial
      {-1e8, DateSystem::k1900, "-100000000"},
      {1e20, DateSystem::k1904, "100000000000000000000"},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(excel_date_text(test.serial, test.system), test.text) << test.serial;
  }
}

TEST(WorkbookCells, TextAndValueByKind) {
  // Integers split by sign: -3 becomes kInt, 7 becomes kUint. NaN, infinity, errors and empty
  // cells all end as null with empty text, and a date serial is already text once it is a value.
  const struct {
    WorkbookCell cell;
    CellKind kind;
    std::string_view text;
  } cases[] = {
      {WorkbookCell::make_integer(-3), CellKind::kInt, "-3"},
      {WorkbookCell::make_integer(7), CellKind::kUint, "7"},
      {WorkbookCell::make_float(2.0), CellKind::kFloat, "2"},
      {WorkbookCell::make_float(std::numeric_limits<double>::quiet_NaN()), CellKind::kNull, ""},
      {WorkbookCell::make_float(std::numeric_limits<double>::infinity()), CellKind::kNull, ""},
      {WorkbookCell::make_text(" 123 "), CellKind::kText, " 123 "},
      {WorkbookCell::make_text("2021-01-01T10:00:00", false, WorkbookCellKind::kIsoDateTime),
       CellKind::kText, "2021-01-01T10:00:00"},
      {WorkbookCell::make_text("PT10H", false, WorkbookCellKind::kIsoDuration), CellKind::kText,
       "PT10H"},
      {WorkbookCell::make_boolean(true), CellKind::kBool, "true"},
      {WorkbookCell::make_date_time(45000), CellKind::kText, "2023-03-15"},
      {WorkbookCell::make_error(), CellKind::kNull, ""},
      {WorkbookCell(), CellKind::kNull, ""},
  };
  // Declared outside the loop because the text values made below refer to storage in the arena,
  // which has to outlive them.
  StringArena arena;
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    // Two routes lead to a cell's text, directly and through its CellValue. Both are held to the
    // same expected string so that they cannot drift apart.
    EXPECT_EQ(cell_to_text(test.cell, DateSystem::k1900), test.text);
    const CellValue value = cell_to_value(test.cell, DateSystem::k1900, arena);
    EXPECT_EQ(value.kind(), test.kind);
    EXPECT_EQ(value_to_text(value), test.text);
  }
}

TEST(WorkbookCells, NumberFormatsThatShowDates) {
  // The negative cases carry date letters where they must not count: the d, y and s of a quoted
  // "days", the d in [Red] and the escaped d in \d0. In [$-409]d-mmm the bracket is skipped, and
  // the letters after it make the date.
  const struct {
    std::string_view code;
    bool date;
  } cases[] = {
      {"yyyy-mm-dd", true},      {"d/m/yy h:mm", true},
      {"[h]:mm:ss", true},       {"mmmm\" \"yyyy", true},
      {"[$-409]d-mmm", true},    {"hh:mm AM/PM", true},
      {"General", false},        {"0.00", false},
      {"#,##0 \"days\"", false}, {"[Red]0.0;[Blue]-0.0", false},
      {"0.00E+00", false},       {"_(\"$\"* #,##0_)", false},
      {"\\d0", false},           {"@", false},
  };
  for (const auto& test : cases) {
    EXPECT_EQ(is_date_format_code(test.code), test.date) << test.code;
  }
  // These ids sit on the edges of the built-in ranges: 14 and 22 close one range at both ends, 47
  // ends another, and 49 falls in the gap before 50.
  EXPECT_TRUE(is_builtin_date_format(14));
  EXPECT_TRUE(is_builtin_date_format(22));
  EXPECT_TRUE(is_builtin_date_format(47));
  EXPECT_FALSE(is_builtin_date_format(0));
  EXPECT_FALSE(is_builtin_date_format(49));
}

TEST(WorkbookHeaders, BlankHeadersAreNamedByPosition) {
  StringArena arena;
  // A null header is treated like a blank text, so the fourth cell becomes Column4. Trimming only
  // decides whether a text is blank: " y " keeps its spaces. A number gives its text, 2.5.
  const std::vector<CellValue> row = {CellValue::text_ref(arena.add("")),
                                      CellValue::text_ref(arena.add("x")),
                                      CellValue::text_ref(arena.add(" ")),
                                      CellValue::null(),
                                      CellValue::real(2.5),
                                      CellValue::text_ref(arena.add(" y "))};
  EXPECT_EQ(header_texts(row),
            (std::vector<std::string>{"Column1", "x", "Column3", "Column4", "2.5", " y "}));
}

// The same rules hold whichever format the book was written in.
TEST(WorkbookLoading, RulesInEveryFormat) {
  // The ASSERT checks in this loop leave the whole test, so after one of them fails the remaining
  // books are not tried. The trace names the book that was being read.
  for (const char* book : kRulesBooks) {
    SCOPED_TRACE(book);
    const std::filesystem::path path = kGenerated / book;

    const Table dates = load_sheet(path, "Dates");
    EXPECT_EQ(dates.columns, (std::vector<std::string>{"serial", "date"}));
    EXPECT_EQ(column_texts(dates, "date"),
              (std::vector<std::string>{"2023-03-15", "1900-02-28", "1900-02-28", "1900-03-01",
                                        "1900-01-01", "1899-12-31"}));
    // The same serials without a date form stay plain numbers. Comparing texts also hides that one
    // format may store 45000 as an integer and another as a float.
    EXPECT_EQ(column_texts(dates, "serial"),
              (std::vector<std::string>{"45000", "60", "59", "61", "1", "0.5"}));

    // Data from C3 on: row 3 names the columns, counted from the range's first column.
    const Table offset = load_sheet(path, "Offset");
    // The second x gets the suffix _1 so that column names stay distinct, while the blank first
    // and fourth headers take their position within the range, not within the sheet.
    EXPECT_EQ(offset.columns, (std::vector<std::string>{"Column1", "x", "x_1", "Column4"}));
    EXPECT_EQ(offset.row_count, 1u);

    const Table errors = load_sheet(path, "Errors");
    EXPECT_EQ(errors.columns, (std::vector<std::string>{"Column1", "b"}));
    ASSERT_EQ(errors.row_count, 1u);
    // Checked on the cell itself, since an empty text would look the same in column_texts().
    EXPECT_TRUE(errors.cell(0, 1).is_null());

    const Table kinds = load_sheet(path, "Kinds");
    // Must come before the cell() calls below, which would index into nothing if the load had
    // failed.
    ASSERT_EQ(kinds.row_count, 2u);
    EXPECT_EQ(column_texts(kinds, "int"), (std::vector<std::string>{"-3", "2.5"}));
    EXPECT_EQ(column_texts(kinds, "float"), (std::vector<std::string>{"2", "0.1"}));
    EXPECT_TRUE(kinds.cell(0, 2).is_bool());
    EXPECT_TRUE(kinds.cell(0, 3).is_text()) << "no numeric coercion for workbooks";
    EXPECT_EQ(column_texts(kinds, "text"), (std::vector<std::string>{"123", "x"}));
    EXPECT_EQ(column_texts(kinds, "dates"), (std::vector<std::string>{"2024-03-05", "2024-03-06"}));
    // Beside a value that is no date, 05.03.2024 is expected exactly as written, whereas the dates
    // column above comes out as year-month-day.
    EXPECT_EQ(column_texts(kinds, "mixed"), (std::vector<std::string>{"05.03.2024", "x"}));
  }
}

// The binary formats store small whole numbers as integers (RK numbers); a negative one is
// signed. xlsx stores every number as a float, so 2.0 stays a float there.
TEST(WorkbookLoading, IntegersKeepTheirForm) {
  const Table xlsb = load_sheet(kGenerated / "rules.xlsb", "Kinds");
  ASSERT_EQ(xlsb.row_count, 2u);
  // The kind is checked instead of the text because an integer 2 and a float 2 both read "2".
  EXPECT_EQ(xlsb.cell(0, 0).kind(), CellKind::kInt);
  const Table xls = load_sheet(kFixtures / "date.xls", std::nullopt);
  ASSERT_EQ(xls.row_count, 2u);
  EXPECT_EQ(xls.cell(0, 1).kind(), CellKind::kUint);
  const Table xlsx = load_sheet(kGenerated / "rules.xlsx", "Kinds");
  ASSERT_EQ(xlsx.row_count, 2u);
  EXPECT_EQ(xlsx.cell(0, 1).kind(), CellKind::kFloat);
}

TEST(WorkbookLoading, The1904DateSystem) {
  for (const char* book : {"date1904.xlsx", "date1904.xlsm", "date1904.xls"}) {
    EXPECT_EQ(column_texts(load_sheet(kGenerated / book, std::nullopt), "date"),
              (std::vector<std::string>{"1904-01-01", "1904-01-02"}))
        << book;
  }
  // This book's first row is itself a date, so the column's name is a date text. The last value is
  // serial 10: with serial 0 on 1904-01-01 it falls on 1904-01-11.
  EXPECT_EQ(column_texts(load_sheet(kFixtures / "date_1904.xlsb", std::nullopt), "2021-01-01"),
            (std::vector<std::string>{"2021-01-02", "1904-01-11"}));
}

TEST(WorkbookLoading, SheetChoice) {
  for (const char* extension : {"xlsx", "xlsm", "xlsb", "xls"}) {
    SCOPED_TRACE(extension);
    const std::filesystem::path path = kGenerated / ("empty_first." + std::string(extension));
    // No name and the empty name both take the first sheet, here an empty one.
    for (const std::optional<std::string_view> sheet :
         {std::optional<std::string_view>(), std::optional<std::string_view>("")}) {
      // An empty sheet is a successful load with no columns and no rows, not an error.
      const Table first = load_sheet(path, sheet);
      EXPECT_EQ(first.column_count(), 0u);
      EXPECT_EQ(first.row_count, 0u);
    }
    EXPECT_EQ(load_sheet(path, "Data").columns, std::vector<std::string>{"a"});
    // Calls load_table() directly, because load_sheet() would record the expected failure as a
    // test failure.
    const Result<LoadedTable> missing = load_table(path, "Nope");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message, "Sheet not found: Nope");
    const Result<LoadedTable> loaded = load_table(path, "Data");
    ASSERT_TRUE(loaded.has_value());
    // The names cover the whole workbook in its own order, whichever sheet was asked for.
    EXPECT_EQ(loaded->sheet_names, (std::vector<std::string>{"Empty", "Data"}));
  }
}

TEST(WorkbookLoading, FormatComesFromTheExtensionWhateverItsCase) {
  // The process id keeps test processes running at the same time out of each other's folder.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("sorvel_workbook_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(kGenerated / "rules.xlsx", folder / "DATA.XLSX",
                             std::filesystem::copy_options::overwrite_existing);
  // Zip content under an xls name: the extension picks the reader, so the xls reader gets it and
  // cannot open it.
  std::filesystem::copy_file(kGenerated / "rules.xlsx", folder / "wrong.xls",
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(load_sheet(folder / "DATA.XLSX", std::nullopt).columns,
            (std::vector<std::string>{"serial", "date"}));

  // Opening comes before the sheet lookup, so naming the sheet "Dates" does not change the message
  // for wrong.xls. The message carries the full path, not just the file name.
  const struct {
    std::filesystem::path path;
    std::optional<std::string_view> sheet;
    std::string message;
  } failures[] = {
      {folder / "wrong.xls", std::nullopt,
       "Cannot open Excel file: " + (folder / "wrong.xls").string()},
      {folder / "wrong.xls", "Dates", "Cannot open Excel file: " + (folder / "wrong.xls").string()},
      {folder / "missing.xlsx", std::nullopt,
       "Cannot open Excel file: " + (folder / "missing.xlsx").string()},
      {folder, std::nullopt, "Cannot open Excel file: " + folder.string()},
  };
  for (const auto& failure : failures) {
    // The folder has no extension: it is read as xlsx.
    const std::string extension = file_extension(failure.path);
    const Result<LoadedTable> table =
        find_loader(extension.empty() ? "xlsx" : extension)->load(failure.path, failure.sheet);
    ASSERT_FALSE(table.has_value()) << failure.path;
    EXPECT_EQ(table.error().message, failure.message);
  }
  std::filesystem::remove_all(folder);
}

TEST(WorkbookLoading, DateColumnsAreWrittenInOneForm) {
  // A column of date-time cells with empty cells between is a date column already written
  // "%Y-%m-%d"; the empty cells stay null.
  const Table table = load_sheet(kFixtures / "date.xlsx", std::nullopt);
  // The last value is serial 10 in the 1900 system, where serial 1 is 1900-01-01.
  EXPECT_EQ(column_texts(table, "2021-01-01"),
            (std::vector<std::string>{"2021-01-02", "1900-01-10"}));
}

TEST(WorkbookLoading, IsoDateCellsKeepTheirText) {
  const Table table = load_sheet(kFixtures / "date_iso.xlsx", std::nullopt);
  ASSERT_GE(table.row_count, 2u);
  // Unlike a serial date, which drops its time of day, a date stored as ISO text keeps the part
  // after the T.
  EXPECT_EQ(value_to_text(table.cell(0, 0)), "2021-01-01T10:10:10");
  EXPECT_EQ(value_to_text(table.cell(1, 0)), "10:10:10");
}

}  // namespace
}  // namespace rend
