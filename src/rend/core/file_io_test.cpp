#include "core/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/test_folder.h"
#include "core/test_placement.h"

namespace rend {
namespace {

namespace fs = std::filesystem;
using testing::kFakeCalls;
using testing::Steps;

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

// A leftover is a regular file, reached without following a link, that nobody holds locked; it
// is removed only while it is still the file at its name. Nothing else is ever removed.
TEST_F(FileIoTest, OnlyUnlockedRegularFilesAreLeftovers) {
  const auto create = [&](const char* name) { std::ofstream(dir_ / name) << "x"; };
  create("unlocked");
  create("locked");
  const int holder = ::open((dir_ / "locked").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  create("target");
  fs::create_symlink(dir_ / "target", dir_ / "link");
  fs::create_directory(dir_ / "folder");
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
  const std::pair<const char*, bool> cases[] = {
      {"unlocked", true}, {"locked", false}, {"link", false},
      {"folder", false},  {"fifo", false},   {"missing", false},
  };
  for (const auto& [name, leftover] : cases) {
    SCOPED_TRACE(name);
    const bool there = exists_here(dir_ / name);
    EXPECT_EQ(is_unlocked_file(dir_ / name), leftover);
    EXPECT_EQ(remove_unlocked_file(dir_ / name), leftover);
    EXPECT_EQ(exists_here(dir_ / name), there && !leftover);
  }
  EXPECT_TRUE(fs::exists(dir_ / "target"));
  ::close(holder);
}

// The writer of a new temporary file holds it locked against the clean-ups, unless a clean-up
// removed it (or its name went to another file) before the lock: then the writer makes another.
TEST_F(FileIoTest, NewTemporaryIsLockedOrReportedGone) {
  const fs::path path = dir_ / "temp";
  const auto open_new = [&] {
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  };
  int fd = open_new();
  ASSERT_TRUE(lock_new_temporary(fd, path));
  EXPECT_FALSE(is_unlocked_file(path));
  EXPECT_FALSE(remove_unlocked_file(path));
  ::close(fd);
  EXPECT_TRUE(remove_unlocked_file(path));

  fd = open_new();
  ASSERT_EQ(::unlink(path.c_str()), 0);
  EXPECT_FALSE(lock_new_temporary(fd, path));
  std::ofstream(path) << "another file under the name";
  EXPECT_FALSE(lock_new_temporary(fd, path));
  ::close(fd);
  EXPECT_TRUE(is_unlocked_file(path));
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
    testing::steps = &taken;
    const auto placed = place_file(file.get(), temp, target, c.replace, kFakeCalls);
    testing::steps = nullptr;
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
