#include "processor/saved_sets.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <ctime>
#include <fstream>

#include "core/test_environment.h"
#include "core/test_folder.h"
#include "processor/entry.h"

namespace rend {
namespace {

namespace fs = std::filesystem;

class SavedSetsTest : public TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    environment_.set("XDG_DATA_HOME", (dir_ / "data").c_str());
    filters_ = dir_ / "data" / "Sorvel" / "filters";
    fs::create_directories(filters_);
  }
  Json request(const std::string& text) {
    std::optional<MasterState> state;
    return Json::parse(handle_request(state, text));
  }

  testing::EnvironmentGuard environment_;
  fs::path filters_;
};

TEST_F(SavedSetsTest, CreationTimeIsTodayOrUnknown) {
  std::ofstream(filters_ / "a.json") << "{}";
  const std::uint64_t created = file_created_secs(filters_ / "a.json");
  const auto now = static_cast<std::uint64_t>(std::time(nullptr));
  // 0 where the file system records no birth time.
  if (created != 0) {
    EXPECT_LE(created, now);
    EXPECT_GE(created + 3600, now);
  }
  EXPECT_EQ(file_created_secs(filters_ / "missing.json"), 0u);
}

// Rename and delete act only on entries directly inside the filters folder, however the path
// reaches them: a link to a folder elsewhere, or ".." out and back in through such a link, is
// refused, while a set that is itself a link is renamed or deleted as a link.
TEST_F(SavedSetsTest, SetRequestsStayInsideTheirFolder) {
  const fs::path outside = dir_ / "outside";
  fs::create_directories(outside / "filters");
  std::ofstream(outside / "filters" / "victim.json") << "{}";
  std::ofstream(outside / "target.json") << "{}";
  fs::create_directory_symlink(outside / "filters", filters_ / "linked");
  fs::create_directory_symlink(outside, dir_ / "data" / "Sorvel" / "out");
  fs::create_symlink(outside / "target.json", filters_ / "alias.json");

  const std::string victim = (filters_ / "linked" / "victim.json").string();
  const std::string via_link = (filters_ / ".." / "out" / "filters" / "victim.json").string();
  for (const std::string& path : {victim, via_link}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(request(R"({"delete_filter_file": ")" + path + R"("})")["message"],
              "Wrong path, check the folder.");
    EXPECT_EQ(
        request(R"({"rename_filter_file": ")" + path + R"(", "new_file_name": "x"})")["message"],
        "Wrong path, check the folder.");
  }
  EXPECT_TRUE(fs::exists(outside / "filters" / "victim.json"));

  const std::string alias = (filters_ / "alias.json").string();
  EXPECT_EQ(
      request(R"({"rename_filter_file": ")" + alias + R"(", "new_file_name": "moved"})")["message"],
      "renamed successfully");
  EXPECT_TRUE(fs::is_symlink(filters_ / "moved.json"));
  EXPECT_EQ(request(R"({"delete_filter_file": ")" + (filters_ / "moved.json").string() +
                    R"("})")["message"],
            "deleted successfully");
  EXPECT_TRUE(fs::exists(outside / "target.json"));
}

TEST_F(SavedSetsTest, SetFolderReachedThroughALinkIsAccepted) {
  // The data folder itself may live behind a link: paths are compared resolved.
  fs::create_directory_symlink(dir_ / "data", dir_ / "data-link");
  std::ofstream(filters_ / "s.json") << "{}";
  const std::string path = (dir_ / "data-link" / "Sorvel" / "filters" / "s.json").string();
  EXPECT_EQ(request(R"({"delete_filter_file": ")" + path + R"("})")["message"],
            "deleted successfully");
}

// Paths that lead to no regular file: a FIFO would make an open wait for a writer forever, and
// /dev/zero never ends. Each request answers at once instead.
TEST_F(SavedSetsTest, OnlyRegularFilesAreRead) {
  const auto fifo = [](const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); };
  fifo(dir_ / "fifo.csv");
  fifo(dir_ / "fifo.xlsx");
  fifo(filters_ / "fifo.json");
  fs::create_symlink("/dev/zero", dir_ / "zero.csv");
  fs::create_symlink("/dev/zero", dir_ / "zero.xlsb");
  fs::create_symlink("/dev/zero", filters_ / "zero.json");
  // Sparse: takes no room on disk.
  std::ofstream(filters_ / "huge.json").close();
  fs::resize_file(filters_ / "huge.json", 65u << 20);

  struct Case {
    std::string request;
    std::string message;
  };
  const std::string dir = dir_.string();
  const Case cases[] = {
      {R"({"master_file": ")" + dir + R"(/fifo.csv"})", "Not a regular file"},
      {R"({"master_file": ")" + dir + R"(/zero.csv"})", "Not a regular file"},
      {R"({"master_file": ")" + dir + R"(/fifo.xlsx"})",
       "Cannot open Excel file: " + dir + "/fifo.xlsx"},
      {R"({"master_file": ")" + dir + R"(/zero.xlsb"})",
       "Cannot open Excel file: " + dir + "/zero.xlsb"},
      {R"({"master_file": ")" + dir + R"("})", "Unsupported file type: ."},
      {R"({"quick_filter_apply_save": ")" + dir + R"(/fifo.csv", "saving_folder": "x.csv"})",
       "Cannot read set file: " + dir + "/fifo.csv"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.request);
    EXPECT_EQ(request(test.request)["message"], test.message);
  }

  // The listing shows both sets as unreadable.
  const Json listed = request(R"({"saved_file_list": "file_list"})");
  std::map<std::string, Json> data;
  for (const Json& entry : listed["files"]) {
    data[fs::path(entry["name"].get<std::string>()).filename().string()] = entry["data"];
  }
  EXPECT_EQ(data["fifo.json"], Json::parse(R"({"error": "Not a regular file"})"));
  EXPECT_EQ(data["zero.json"], Json::parse(R"({"error": "Not a regular file"})"));
  EXPECT_EQ(data["huge.json"], Json::parse(R"({"error": "File too large"})"));
}

}  // namespace
}  // namespace rend
