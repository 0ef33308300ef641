/*
 * Checks how a result file gets its name and how a save avoids replacing anything. The name rules
 * are tested as pure path computation, without touching the disk. The other tests work in a
 * temporary folder, where files, folders and links are put in the way so that numbering and
 * retrying can be seen.
 */
#include "processor/result_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

#include "core/test_folder.h"

namespace rend {
namespace {

namespace fs = std::filesystem;

TEST(OutputPath, NamesTheResultAfterTheDataFile) {
  struct Case {
    const char* data_path;
    std::optional<std::string> new_name;
    const char* expected;
  };
  // The rows pin edge cases of joining paths. "/abs/report" leaves /data because joining an
  // absolute path discards the folder before it. "sub/report.csv" loses its folder since it has a
  // result extension of its own, while "sub/report" keeps it. A part that is not valid UTF-8 is
  // replaced on its own: the stem by "file", the extension by nothing.
  const Case cases[] = {
      {"/data/sales.csv", std::nullopt, "/data/sales_flt.csv"},
      {"/data/sales.csv", "", "/data/sales_flt.csv"},
      {"/data/sales.csv", "report.xlsx", "/data/report.xlsx"},
      {"/data/sales.csv", "report", "/data/report.csv"},
      {"/data/sales.csv", "report.XLSX", "/data/report.XLSX.csv"},
      {"/data/sales.csv", "report.xlsm", "/data/report.xlsm.csv"},
      {"/data/sales.csv", "sub/report.csv", "/data/report.csv"},
      {"/data/sales.csv", "sub/report", "/data/sub/report.csv"},
      {"/data/sales.csv", "/abs/report", "/abs/report.csv"},
      {"/data/sales.csv", "a.b", "/data/a.b.csv"},
      {"/data/book.xls", std::nullopt, "/data/book_flt.xls"},
      {"/data/archive.tar.gz", std::nullopt, "/data/archive.tar_flt.gz"},
      {"/data/sales", std::nullopt, "/data/sales_flt."},
      {"/data/sales", "report", "/data/report."},
      {"/data/.env", std::nullopt, "/data/.env_flt."},
      {"/data/dir/", std::nullopt, "/data/dir_flt."},
      {"sales.csv", std::nullopt, "sales_flt.csv"},
      {"", std::nullopt, "./file_flt."},
      {"/", "x.csv", "./x.csv"},
      {"/data/\xff.csv", std::nullopt, "/data/file_flt.csv"},
      {"/data/a.\xff", std::nullopt, "/data/a_flt."},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(std::string(test.data_path) + " + " + test.new_name.value_or("(none)"));
    EXPECT_EQ(output_path(test.data_path, test.new_name).string(), test.expected);
  }
}

class FolderTest : public TempFolderTest {
 protected:
  void touch(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
};

TEST_F(FolderTest, NonClashingPathTakesTheFirstFreeNumber) {
  EXPECT_EQ(non_clashing_path(dir_ / "a.csv"), dir_ / "a.csv");
  touch("a.csv");
  touch("a_1.csv");
  fs::create_directory(dir_ / "a_2.csv");                  // a folder counts
  fs::create_symlink(dir_ / "nowhere", dir_ / "a_3.csv");  // so does a dangling link
  EXPECT_EQ(non_clashing_path(dir_ / "a.csv"), dir_ / "a_4.csv");
  touch("plain");
  EXPECT_EQ(non_clashing_path(dir_ / "plain"), dir_ / "plain_1");
  touch("dot.");
  // "dot." has an empty extension, which is treated like none, so the numbered name loses its dot.
  EXPECT_EQ(non_clashing_path(dir_ / "dot."), dir_ / "dot_1");
}

// The one list of result extensions decides both where a named result goes and how it is
// written: a name the user gives keeps only an extension that save_table writes.
TEST_F(FolderTest, ResultExtensionsAreNamedAndWritten) {
  for (const ResultExtension& result : kResultExtensions) {
    const std::string name = "r." + std::string(result.extension);
    SCOPED_TRACE(name);
    const fs::path named = output_path(dir_ / "data.csv", name);
    // An extension not marked as named gets the data file's ".csv" added after it.
    EXPECT_EQ(named, result.named ? dir_ / name : dir_ / (name + ".csv"));
    // Saves under the plain name, not under `named`, so that each listed extension reaches the
    // writer itself.
    const auto saved = save_table(Table{}, dir_ / name, Existing::kKeep);
    ASSERT_TRUE(saved) << saved.error().message;
    EXPECT_EQ(*saved, SaveOutcome::kWritten);
  }
}

TEST_F(FolderTest, SaveTakesTheNextNameWhenAFileAppears) {
  // A file appears under each chosen name just before the write, twice.
  int raced = 0;
  std::vector<fs::path> tried;
  const auto saved = save_under_free_name(dir_ / "r.csv", [&](const fs::path& path) {
    tried.push_back(path);
    // The first two calls find their path taken and the third writes. Each retry numbers from
    // r.csv again, so the names are r.csv, r_1.csv and r_2.csv, never r_1_1.csv.
    if (raced < 2) {
      ++raced;
      std::ofstream(path) << "theirs";
    }
    return save_table(Table{}, path, Existing::kKeep);
  });
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ(*saved, dir_ / "r_2.csv");
  EXPECT_EQ(tried, (std::vector<fs::path>{dir_ / "r.csv", dir_ / "r_1.csv", dir_ / "r_2.csv"}));
  std::ifstream first(dir_ / "r.csv");
  std::string content((std::istreambuf_iterator<char>(first)), {});
  // The file that got there first must keep its content: kKeep reports the path as taken instead
  // of replacing it.
  EXPECT_EQ(content, "theirs");
}

}  // namespace
}  // namespace rend
