#include "write/save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "core/test_folder.h"
#include "core/test_tables.h"
#include "write/temp_file.h"

namespace rend {
namespace {

namespace fs = std::filesystem;

// A table from column names and rows written as JSON: strings become text cells, numbers keep
// their form (unsigned, signed or float), objects and lists become their compact JSON text.
Table rows_table(std::vector<std::string> names, const Json& rows) {
  return testing::table_from_rows(names, rows);
}

// One column of `count` cells, all null except the last, which is `last`.
Table tall_column(std::size_t count, CellValue last) {
  ColumnBuilder builder(count);
  for (std::size_t row_idx = 0; row_idx + 1 < count; ++row_idx) builder.push(CellValue::null());
  builder.push(last);
  Table table;
  table.row_count = count;
  table.add_column("c", builder.finish());
  return table;
}

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<std::string> folder_entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

class WriteTest : public TempFolderTest {
 protected:
  // The workbook read back by openpyxl: {"sheets": [names], "rows": [[cell...]...]} with every
  // cell as {"t": python type name, "v": value}; floats keep their exact value.
  Json read_workbook(const fs::path& path) {
    return Json::parse(run_python(R"(import json, sys, openpyxl
book = openpyxl.load_workbook(sys.argv[1])
sheet = book.worksheets[0]
rows = [[{"t": type(c).__name__, "v": c} for c in row]
        for row in sheet.iter_rows(values_only=True)]
print(json.dumps({"sheets": book.sheetnames, "rows": rows}))
)",
                                  path));
  }

  // The worksheet part as stored in the package.
  std::string sheet_xml(const fs::path& path) {
    return run_python(
        "import sys, zipfile\n"
        "sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read("
        "'xl/worksheets/sheet1.xml').decode())\n",
        path);
  }

  std::string run_python(const std::string& program, const fs::path& argument) {
    const fs::path script = dir_ / "read.py";
    std::ofstream(script) << program;
    const std::string command = "/usr/bin/python3 " + script.string() + " " + argument.string();
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    while (std::size_t count = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, count);
    EXPECT_EQ(pclose(pipe), 0) << output;
    fs::remove(script);
    return output;
  }
};

// --- delimited text --------------------------------------------------------------------------

struct DelimitedCase {
  const char* name;
  char delimiter;
  std::vector<std::string> columns;
  const char* rows;
  std::string expected;
};

TEST_F(WriteTest, DelimitedRecords) {
  const DelimitedCase cases[] = {
      {"plain kinds",
       ',',
       {"a", "b", "c"},
       R"([[1, -2, 3.0], [0.30000000000000004, true, null], ["x", "", 1e20]])",
       "a,b,c\n1,-2,3\n0.30000000000000004,true,\nx,,100000000000000000000\n"},
      {"comma quote and line breaks",
       ',',
       {"a", "b"},
       R"([["x,y", "say \"hi\""], ["two\nlines", "cr\rhere"], ["tab\there", " sp "]])",
       "a,b\n\"x,y\",\"say \"\"hi\"\"\"\n\"two\nlines\",\"cr\rhere\"\ntab\there, sp \n"},
      {"tab delimiter",
       '\t',
       {"a", "b"},
       R"([["x,y", "t\tb"], ["\"q\"", "z"]])",
       "a\tb\nx,y\t\"t\tb\"\n\"\"\"q\"\"\"\tz\n"},
      {"one empty field", ',', {"only"}, R"([[null], [""], ["v"]])", "only\n\"\"\n\"\"\nv\n"},
      {"empty header name alone", ',', {""}, R"([])", "\"\"\n"},
      {"no rows", ',', {"a", "b,c"}, R"([])", "a,\"b,c\"\n"},
      {"json cells",
       ',',
       {"a", "b"},
       R"([[[1, "x"], {"k": "v"}]])",
       "a,b\n\"[1,\"\"x\"\"]\",\"{\"\"k\"\":\"\"v\"\"}\"\n"},
  };
  for (const DelimitedCase& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path path = dir_ / "out.csv";
    const auto written =
        write_delimited(rows_table(test.columns, Json::parse(test.rows)), path, test.delimiter);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, SaveOutcome::kWritten);
    EXPECT_EQ(read_bytes(path), test.expected);
  }
}

TEST_F(WriteTest, DelimitedReplacesOrKeeps) {
  const Table table = rows_table({"a"}, Json::parse(R"([[1]])"));
  const fs::path path = dir_ / "out.csv";
  std::ofstream(path) << "old content that is longer\n";
  auto kept = write_delimited(table, path, ',', Existing::kKeep);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, SaveOutcome::kPathTaken);
  EXPECT_EQ(read_bytes(path), "old content that is longer\n");
  ASSERT_TRUE(write_delimited(table, path, ',', Existing::kReplace));
  EXPECT_EQ(read_bytes(path), "a\n1\n");
}

TEST_F(WriteTest, SaveChoosesTheWriterByExtension) {
  const Table table = rows_table({"a", "b"}, Json::parse(R"([["x,y", 2]])"));
  struct Case {
    const char* file;
    const char* expected;  // file content, or the error message
    bool error;
  };
  const Case cases[] = {
      {"upper.CSV", "a,b\n\"x,y\",2\n", false},
      {"tabs.tsv", "a\tb\nx,y\t2\n", false},
      {"upper.TXT", "a\tb\nx,y\t2\n", false},
      {"old.xls", "Unsupported file type for saving: .xls", true},
      {"noext", "Unsupported file type for saving: .", true},
      {".csv", "Unsupported file type for saving: .", true},
      {"trailing.", "Unsupported file type for saving: .", true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.file);
    const auto saved = save_table(table, dir_ / test.file);
    if (test.error) {
      ASSERT_FALSE(saved);
      EXPECT_EQ(saved.error().message, test.expected);
      EXPECT_FALSE(fs::exists(dir_ / test.file));
    } else {
      ASSERT_TRUE(saved) << saved.error().message;
      EXPECT_EQ(read_bytes(dir_ / test.file), test.expected);
    }
  }
}

TEST_F(WriteTest, CreateFailureNamesThePath) {
  const Table table = rows_table({"a"}, Json::parse(R"([[1]])"));
  for (const char* file : {"missing/out.csv", "missing/out.xlsx"}) {
    const auto saved = save_table(table, dir_ / file);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Cannot create file: " + (dir_ / file).string());
  }
  const auto with_nul = save_table(table, dir_ / std::string("a\0b.csv", 7));
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{});
}

// A write that fails halfway (here at a file size limit) leaves nothing under the result's name:
// the text goes to a temporary file that only a finished write moves into place.
TEST_F(WriteTest, FailedDelimitedWriteLeavesNoPartialFile) {
  const std::string long_text(1000, 'x');
  const Table table = tall_column(2000, CellValue::null());
  ColumnBuilder builder(2000);
  for (int row = 0; row < 2000; ++row) builder.push_text(long_text);
  Table wide = table;
  wide.add_column("t", builder.finish());

  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit limit = old_limit;
  limit.rlim_cur = 256 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const auto saved = save_table(wide, dir_ / "out.csv", Existing::kKeep);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "File too large");
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{});
}

// Temporary files a crashed or killed save left behind go at the next save into that folder, ours
// and libzip's beside ours alike; those of a running save stay, and so does every other file,
// however much its name looks like ours.
TEST_F(WriteTest, LeftoverTemporaryFilesAreRemoved) {
  auto running = TempFile::create_beside(dir_ / "running.csv");
  ASSERT_TRUE(running);
  const std::string running_name = running->path().filename().string();
  const std::string crashed = ".sorvel-00000000deadbeef.tmp";
  const std::vector<std::string> leftovers = {
      crashed,
      crashed + ".Ab12Cd",                    // libzip's, beside an unlocked one of ours
      ".sorvel-0123456789abcdef.tmp.xY9z00",  // libzip's, after ours went
  };
  const std::vector<std::string> kept = {
      running_name + ".Qw3rTy",  // libzip's, while its save runs
      ".sorvel-notes.tmp",       // the user's own
      ".sorvel-other.txt",
      ".sorvel-00000000DEADBEEF.tmp",
      ".sorvel-00000000deadbee.tmp",
      ".sorvel-00000000deadbeef.tmp.Ab12Cd7",
      ".sorvel-00000000deadbeef.tmp.Ab-2Cd",
  };
  for (const std::string& name : kept) std::ofstream(dir_ / name) << "not a leftover";
  const Table table = rows_table({"a"}, Json::parse(R"([[1]])"));
  for (const char* name : {"a.csv", "b.xlsx"}) {
    SCOPED_TRACE(name);
    for (const std::string& leftover : leftovers) std::ofstream(dir_ / leftover) << "half a file";
    ASSERT_TRUE(save_table(table, dir_ / name));
    for (const std::string& leftover : leftovers) EXPECT_FALSE(fs::exists(dir_ / leftover));
    EXPECT_TRUE(fs::exists(running->path()));
  }
  std::vector<std::string> expected = kept;
  expected.insert(expected.end(), {running_name, "a.csv", "b.xlsx"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(folder_entries(dir_), expected);
}

// A workbook save killed while libzip writes the archive into its own temporary file leaves that
// file (and ours) behind; the next save into the folder removes both.
TEST_F(WriteTest, KilledWorkbookSaveLeavesNothingAfterTheNextSave) {
  ColumnBuilder numbers(200000);
  for (int row = 0; row < 200000; ++row) numbers.push(CellValue::real(row * 0.25));
  Table table;
  table.row_count = 200000;
  table.add_column("n", numbers.finish());
  const auto libzip_temp_present = [&] {
    std::error_code error;
    for (fs::directory_iterator entries(dir_, error), end; !error && entries != end;
         entries.increment(error)) {
      const std::string name = entries->path().filename().string();
      if (name.starts_with(".sorvel-") && name.find(".tmp.") != std::string::npos) return true;
    }
    return false;
  };
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (;;) (void)save_table(table, dir_ / "big.xlsx", Existing::kReplace);
    }
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!libzip_temp_present() && std::chrono::steady_clock::now() < give_up) {
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    caught = libzip_temp_present();  // not when libzip finished just before the kill
  }
  ASSERT_TRUE(caught) << "no save was killed while libzip wrote";
  ASSERT_TRUE(save_table(table, dir_ / "next.csv"));
  std::vector<std::string> entries = folder_entries(dir_);
  std::erase(entries, "big.xlsx");  // there when an earlier save of the child finished
  EXPECT_EQ(entries, std::vector<std::string>{"next.csv"});
}

// --- xlsx ------------------------------------------------------------------------------------

TEST_F(WriteTest, WorkbookUnderTheLongestName) {
  // The temporary file beside it must not need a longer name than the result.
  const std::string name = std::string(250, 'n') + ".xlsx";
  const auto saved = save_table(rows_table({"a"}, Json::parse(R"([[1]])")), dir_ / name);
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{name});
}

TEST_F(WriteTest, WorkbookReadsBackExactly) {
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
  const auto saved = save_table(table, path);
  ASSERT_TRUE(saved) << saved.error().message;
  const Json book = read_workbook(path);
  EXPECT_EQ(book["sheets"], Json::parse(R"(["Sheet1"])"));
  const Json& rows = book["rows"];
  // openpyxl stops at the last row that holds a cell.
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0], Json::parse(R"([{"t":"str","v":"num"},{"t":"str","v":"text"},
                                     {"t":"NoneType","v":null},{"t":"str","v":"flag"}])"));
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
  EXPECT_EQ(rows[6][1]["v"], "_x005F_x0041_ lit");  // the format's escape, kept by openpyxl
  EXPECT_EQ(rows[7][1]["v"], "2024-01-31");         // dates stay texts
  EXPECT_EQ(rows[1][3], Json::parse(R"({"t":"bool","v":true})"));
  EXPECT_EQ(rows[2][3], Json::parse(R"({"t":"bool","v":false})"));
  EXPECT_EQ(rows[3][2]["v"], nullptr);  // null
  EXPECT_EQ(rows[3][3]["v"], nullptr);  // empty text
  EXPECT_EQ(rows[6][2]["v"], "[1,\"a\"]");
  EXPECT_TRUE(std::signbit(rows[7][2]["v"].get<double>()));
  EXPECT_EQ(rows[8 - 1].size(), 4u);
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{"out.xlsx"});
}

TEST_F(WriteTest, XlsmIsTheSamePlainWorkbook) {
  const Table table = rows_table({"a", "b"}, Json::parse(R"([[1, "x"], [null, true]])"));
  ASSERT_TRUE(save_table(table, dir_ / "book.xlsx"));
  ASSERT_TRUE(save_table(table, dir_ / "book.XLSM"));
  EXPECT_EQ(read_workbook(dir_ / "book.XLSM"), read_workbook(dir_ / "book.xlsx"));
}

TEST_F(WriteTest, WorkbookNoRowsHasTheHeaderOnly) {
  ASSERT_TRUE(save_table(rows_table({"a", "b"}, Json::array()), dir_ / "empty.xlsx"));
  EXPECT_EQ(read_workbook(dir_ / "empty.xlsx")["rows"],
            Json::parse(R"([[{"t":"str","v":"a"},{"t":"str","v":"b"}]])"));
}

TEST_F(WriteTest, WorkbookLimitsLeaveNothingOnDisk) {
  const std::string long_text(32768, 'x');
  std::string long_wide;
  for (int count = 0; count < 32767; ++count) long_wide += "é";  // 32,767 characters
  const fs::path path = dir_ / "limits.xlsx";
  struct Case {
    const char* name;
    Table table;
    std::optional<std::string_view> error;
  };
  Table wide;
  for (std::size_t col_idx = 0; col_idx <= 16384; ++col_idx) {
    wide.add_column(col_idx == 16384 ? "last" : "", ColumnBuilder().finish());
  }
  // Cells are written row by row: the name beyond the last column comes before the long text.
  Table long_then_wide = rows_table({"a", ""}, Json::array({Json::array({long_text, nullptr})}));
  for (std::size_t col_idx = 2; col_idx <= 16384; ++col_idx) {
    ColumnBuilder nulls;
    nulls.push(CellValue::null());
    long_then_wide.add_column(col_idx == 16384 ? "last" : "", nulls.finish());
  }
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
    std::ofstream(path) << "keep me";
    const auto saved = save_table(test.table, path, Existing::kKeep);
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

TEST_F(WriteTest, WorkbookLastRowThatFits) {
  const fs::path path = dir_ / "tall.xlsx";
  ASSERT_TRUE(save_table(tall_column(1048575, CellValue::text_ref("last")), path));
  EXPECT_TRUE(sheet_xml(path).ends_with(
      R"(<row r="1048576"><c r="A1048576" t="inlineStr"><is><t>last</t></is></c></row>)"
      "</sheetData></worksheet>"));
}

}  // namespace
}  // namespace rend
