/*
 * Checks how save_table picks a writer from the path's extension and what it reports when it
 * cannot save. The delimited results are compared as bytes, while the two workbook extensions are
 * compared with each other through read_workbook.
 */
#include "write/save.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "write/test_results.h"

namespace rend {
namespace {

namespace fs = std::filesystem;

class SaveTest : public testing::WriteTest {};

TEST_F(SaveTest, SaveChoosesTheWriterByExtension) {
  const Table table = rows_table({"a", "b"}, Json::parse(R"([["x,y", 2]])"));
  struct Case {
    const char* file;
    const char* expected;  // file content, or the error message
    bool error;
  };
  // The cell `x,y` tells the forms apart: quoted with commas, bare with tabs. A name such as
  // ".csv" counts as having no extension, so its message ends at the dot.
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
      // The extension is refused before a writer runs, so nothing is created.
      EXPECT_FALSE(fs::exists(dir_ / test.file));
    } else {
      ASSERT_TRUE(saved) << saved.error().message;
      EXPECT_EQ(read_bytes(dir_ / test.file), test.expected);
    }
  }
}

TEST_F(SaveTest, CreateFailureNamesThePath) {
  const Table table = rows_table({"a"}, Json::parse(R"([[1]])"));
  // Both writers must give the same message, with the whole path, for a folder that does not
  // exist.
  for (const char* file : {"missing/out.csv", "missing/out.xlsx"}) {
    const auto saved = save_table(table, dir_ / file);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message, "Cannot create file: " + (dir_ / file).string());
  }
  // The explicit length of 7 keeps the NUL and what follows; the bare literal would end at "a".
  const auto with_nul = save_table(table, dir_ / std::string("a\0b.csv", 7));
  ASSERT_FALSE(with_nul);
  // No file named "a" either, which is what the system would have made of that path.
  EXPECT_EQ(folder_entries(dir_), std::vector<std::string>{});
}

TEST_F(SaveTest, XlsmIsTheSamePlainWorkbook) {
  const Table table = rows_table({"a", "b"}, Json::parse(R"([[1, "x"], [null, true]])"));
  ASSERT_TRUE(save_table(table, dir_ / "book.xlsx"));
  ASSERT_TRUE(save_table(table, dir_ / "book.XLSM"));
  EXPECT_EQ(read_workbook(dir_ / "book.XLSM"), read_workbook(dir_ / "book.xlsx"));
}

}  // namespace
}  // namespace rend
