#include "core/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/test_folder.h"

namespace rend {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public TempFolderTest {};

// What counts as something at a path: anything lstat sees, links that lead nowhere included, and
// never a path that holds a NUL (the system would look at the part before it, here the folder).
TEST_F(FileIoTest, ExistsHereAndNulPaths) {
  std::ofstream(dir_ / "file") << "x";
  fs::create_directory(dir_ / "folder");
  fs::create_symlink(dir_ / "nowhere", dir_ / "dangling");
  fs::create_symlink(dir_ / "file", dir_ / "link");
  const std::string with_nul = dir_.string() + std::string(1, '\0') + "file";
  struct Case {
    std::string path;
    bool nul;
    bool exists;
  };
  const Case cases[] = {
      {(dir_ / "file").string(), false, true},
      {(dir_ / "folder").string(), false, true},
      {(dir_ / "dangling").string(), false, true},
      {(dir_ / "link").string(), false, true},
      {(dir_ / "missing").string(), false, false},
      {(dir_ / "file" / "below").string(), false, false},
      {with_nul, true, false},
      {std::string(1, '\0'), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(has_nul(c.path), c.nul);
    EXPECT_EQ(exists_here(fs::path(c.path)), c.exists);
  }
}

// The text after the last dot of the name, Unicode lower-cased; none for a name that only starts
// with a dot or ends with one, and none when it is not valid UTF-8.
TEST(FileExtension, LowerCasedTextAfterTheLastDot) {
  const std::pair<const char*, const char*> cases[] = {
      {"data.CSV", "csv"}, {"dir.x/data", ""}, {".csv", ""},   {"a.b.XLSX", "xlsx"},
      {"file.", ""},       {"..csv", "csv"},   {"x.ÄB", "äb"}, {"x.\xFF", ""},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(file_extension(path), want) << path;
}

// --- durable placement ---------------------------------------------------------------------

// The steps a placement took, and the steps made to fail, each with its error number.
struct Steps {
  std::vector<std::string> taken;
  std::map<std::string, int> failing;
};
Steps* steps = nullptr;

int take(const char* step) {
  steps->taken.emplace_back(step);
  const auto failing = steps->failing.find(step);
  if (failing == steps->failing.end()) return 0;
  errno = failing->second;
  return -1;
}
int fake_sync(int fd) {
  struct stat info {};
  ::fstat(fd, &info);
  if (take(S_ISDIR(info.st_mode) ? "sync folder" : "sync file") != 0) return -1;
  return ::fsync(fd);
}
int fake_rename_no_replace(const char* from, const char* to) {
  if (take("rename without replacing") != 0) return -1;
  return kSystemPlacementCalls.rename_no_replace(from, to);
}
int fake_rename(const char* from, const char* to) {
  if (take("rename") != 0) return -1;
  return ::rename(from, to);
}
int fake_link(const char* from, const char* to) {
  if (take("link") != 0) return -1;
  return ::link(from, to);
}
constexpr PlacementCalls kFakeCalls = {fake_sync, fake_rename_no_replace, fake_rename, fake_link};

// The data is on disk before the file gets its name, and the name before success is reported; a
// failure at any step leaves the target as it was (or, past the rename, whole).
TEST_F(FileIoTest, PlaceFileSyncsRenamesAndSyncsTheFolder) {
  const std::vector<std::string> kPlain = {"sync file", "rename without replacing", "sync folder"};
  const std::vector<std::string> kLinked = {"sync file", "rename without replacing", "link",
                                            "sync folder"};
  struct Case {
    const char* name;
    bool replace;
    bool target_there;
    std::map<std::string, int> failing;
    std::vector<std::string> taken;
    std::optional<Placed> placed;  // nothing: the error of the last failing step
    std::string target;            // the target's content afterwards ("" when absent)
  };
  const Case cases[] = {
      {"new name", false, false, {}, kPlain, Placed::kPlaced, "new"},
      {"name taken", false, true, {}, {kPlain[0], kPlain[1]}, Placed::kTaken, "old"},
      {"replacing", true, true, {}, {"sync file", "rename", "sync folder"}, Placed::kPlaced, "new"},
      {"no renaming without replacing here",
       false,
       false,
       {{"rename without replacing", EINVAL}},
       kLinked,
       Placed::kPlaced,
       "new"},
      {"linked name taken",
       false,
       true,
       {{"rename without replacing", ENOSYS}},
       {kLinked[0], kLinked[1], kLinked[2]},
       Placed::kTaken,
       "old"},
      {"file sync fails", true, true, {{"sync file", EIO}}, {"sync file"}, std::nullopt, "old"},
      {"rename fails",
       false,
       false,
       {{"rename without replacing", EACCES}},
       {kPlain[0], kPlain[1]},
       std::nullopt,
       ""},
      {"link fails",
       false,
       false,
       {{"rename without replacing", EINVAL}, {"link", EPERM}},
       {kLinked[0], kLinked[1], kLinked[2]},
       std::nullopt,
       ""},
      {"folder sync fails", false, false, {{"sync folder", EIO}}, kPlain, std::nullopt, "new"},
      {"folder cannot be synced",
       false,
       false,
       {{"sync folder", EINVAL}},
       kPlain,
       Placed::kPlaced,
       "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path temp = dir_ / "temp";
    const fs::path target = dir_ / "target";
    fs::remove(target);
    if (c.target_there) std::ofstream(target) << "old";
    std::ofstream(temp) << "new";
    FileHandle file(::open(temp.c_str(), O_RDONLY | O_CLOEXEC));
    Steps taken{{}, c.failing};
    steps = &taken;
    const auto placed = place_file(file.get(), temp, target, c.replace, kFakeCalls);
    steps = nullptr;
    EXPECT_EQ(taken.taken, c.taken);
    if (c.placed) {
      ASSERT_TRUE(placed) << placed.error().message;
      EXPECT_EQ(*placed, *c.placed);
    } else {
      ASSERT_FALSE(placed);
      EXPECT_EQ(placed.error().message, system_message(c.failing.at(c.taken.back())));
    }
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.target);
    fs::remove(temp);
  }
}

}  // namespace
}  // namespace rend
