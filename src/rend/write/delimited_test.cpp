/*
 * Writes small tables with write_delimited into the test folder `dir_` and compares the file byte
 * for byte with the expected text. Rows are given as JSON, so one literal can mix numbers, nulls,
 * text and nested values. The later tests cover a target that already exists and a write that the
 * system stops partway.
 */
#include "write/delimited.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <string>
#include <vector>

#include "write/test_results.h"

namespace rend {
namespace {

namespace fs = std::filesystem;

class DelimitedTest : public testing::WriteTest {};

struct DelimitedCase {
  const char* name;
  char delimiter;
  std::vector<std::string> columns;
  // A JSON array of row arrays; `[]` gives a file with the header record alone.
  const char* rows;
  std::string expected;
};

TEST_F(DelimitedTest, DelimitedRecords) {
  // Null and "" give the same bytes: nothing between delimiters, but `""` when the record has no
  // other field. A nested value is written as its JSON text and then quoted like any text, so
  // [1,"x"] becomes "[1,""x""]".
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
    // Every case writes to this same path, so from the second on kWritten also relies on the
    // default Existing::kReplace.
    const fs::path path = dir_ / "out.csv";
    const auto written =
        write_delimited(rows_table(test.columns, Json::parse(test.rows)), path, test.delimiter);
    ASSERT_TRUE(written) << written.error().message;
    EXPECT_EQ(*written, SaveOutcome::kWritten);
    EXPECT_EQ(read_bytes(path), test.expected);
  }
}

TEST_F(DelimitedTest, DelimitedReplacesOrKeeps) {
  const Table table = rows_table({"a"}, Json::parse(R"([[1]])"));
  const fs::path path = dir_ / "out.csv";
  // Longer than the four bytes of the new result, so a tail left from the old file would show.
  std::ofstream(path) << "old content that is longer\n";
  auto kept = write_delimited(table, path, ',', Existing::kKeep);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, SaveOutcome::kPathTaken);
  EXPECT_EQ(read_bytes(path), "old content that is longer\n");
  ASSERT_TRUE(write_delimited(table, path, ',', Existing::kReplace));
  EXPECT_EQ(read_bytes(path), "a\n1\n");
}

// A write that fails halfway (here at a file size limit) leaves nothing under the result's name:
// the text goes to a temporary file that only a finished write moves into place.
TEST_F(DelimitedTest, FailedDelimitedWriteLeavesNoPartialFile) {
  // About 2 MB of text in all: several 64 KiB flushes succeed before one crosses the 256 KiB
  // limit.
  const std::string long_text(1000, 'x');
  const Table table = tall_column(2000, CellValue::null());
  ColumnBuilder builder(2000);
  for (int row = 0; row < 2000; ++row) builder.push_text(long_text);
  Table wide = table;
  wide.add_column("t", builder.finish());

  // By default SIGXFSZ ends the process; ignored, the write fails with EFBIG instead.
  const auto old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  rlimit limit = old_limit;
  limit.rlim_cur = 256 * 1024;
  ::setrlimit(RLIMIT_FSIZE, &limit);
  const auto saved = write_delimited(wide, dir_ / "out.csv", ',', Existing::kKeep);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  // Checked only after the limit and the handler are restored, since a failed ASSERT returns at
  // once.
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().message, "File too large");
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{});
}

}  // namespace
}  // namespace rend
