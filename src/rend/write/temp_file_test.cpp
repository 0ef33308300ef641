#include "write/temp_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "core/test_placement.h"
#include "write/save.h"
#include "write/test_results.h"

namespace rend {
namespace {

namespace fs = std::filesystem;

class TempFileTest : public testing::WriteTest {};

// Whether another open of the file could take its lock now.
bool lockable(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const bool free = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  if (fd >= 0) ::close(fd);
  return free;
}

// A temporary result file has a short name of its own beside the target (the target's name may
// already be as long as names can be), in exactly the form the clean-up looks for, and is locked
// for as long as it exists, so that the clean-up of another save never takes it for a leftover.
TEST_F(TempFileTest, CreatedBesideTheTargetLockedAndNamedForTheCleanUp) {
  auto first = TempFile::create_beside(dir_ / "result.csv");
  auto second = TempFile::create_beside(dir_ / "result.csv");
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE(first->path(), second->path());
  for (const TempFile* temp : {&*first, &*second}) {
    SCOPED_TRACE(temp->path().string());
    EXPECT_EQ(temp->path().parent_path(), dir_);
    const std::string name = temp->path().filename().string();
    ASSERT_EQ(name.size(), 28u);
    EXPECT_TRUE(name.starts_with(".sorvel-") && name.ends_with(".tmp")) << name;
    EXPECT_TRUE(std::all_of(name.begin() + 8, name.begin() + 24, [](char c) {
      return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    })) << name;
    EXPECT_EQ(fs::file_size(temp->path()), 0u);
    EXPECT_FALSE(lockable(temp->path()));
  }
  remove_stale_temps(dir_);
  EXPECT_TRUE(fs::exists(first->path()));
  EXPECT_TRUE(fs::exists(second->path()));

  const auto in_missing_folder = TempFile::create_beside(dir_ / "missing" / "result.csv");
  ASSERT_FALSE(in_missing_folder);
  EXPECT_EQ(in_missing_folder.error().message, "No such file or directory");
}

// Only a temporary that was moved into place outlives its TempFile: one that could not be placed
// goes, and the target keeps what it held.
TEST_F(TempFileTest, MovedIntoPlaceOrRemoved) {
  struct Case {
    const char* name;
    const char* target;
    bool taken;  // the target holds "old" before the move
    Existing existing;
    std::optional<SaveOutcome> outcome;  // nothing: the move fails
    const char* content;                 // of the target afterwards ("" when there is none)
  };
  const Case cases[] = {
      {"free target", "t.csv", false, Existing::kKeep, SaveOutcome::kWritten, "new"},
      {"taken target kept", "t.csv", true, Existing::kKeep, SaveOutcome::kPathTaken, "old"},
      {"taken target replaced", "t.csv", true, Existing::kReplace, SaveOutcome::kWritten, "new"},
      {"target in a missing folder", "missing/t.csv", false, Existing::kReplace, std::nullopt, ""},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const fs::path target = dir_ / test.target;
    fs::remove(dir_ / "t.csv");
    if (test.taken) std::ofstream(target) << "old";
    {
      auto temp = TempFile::create_beside(dir_ / "t.csv");
      ASSERT_TRUE(temp) << temp.error().message;
      ASSERT_TRUE(write_all(temp->fd(), "new"));
      const auto moved = temp->move_to(target, test.existing);
      if (test.outcome) {
        ASSERT_TRUE(moved) << moved.error().message;
        EXPECT_EQ(*moved, *test.outcome);
      } else {
        ASSERT_FALSE(moved);
        EXPECT_EQ(moved.error().message, "No such file or directory");
      }
    }
    EXPECT_EQ(folder_entries(dir_), *test.content == '\0' ? std::vector<std::string>{}
                                                          : std::vector<std::string>{"t.csv"});
    EXPECT_EQ(read_bytes(target), test.content);
  }
}

// The data is on disk before the file gets the result's name, and that name is on disk (the
// folder synced) before the move reports success; a name that must be kept is never replaced.
TEST_F(TempFileTest, MoveSyncsTheDataRenamesAndSyncsTheFolder) {
  const std::pair<Existing, std::vector<std::string>> cases[] = {
      {Existing::kKeep, {"sync file", "rename without replacing", "sync folder"}},
      {Existing::kReplace, {"sync file", "rename", "sync folder"}},
  };
  for (const auto& [existing, expected] : cases) {
    auto temp = TempFile::create_beside(dir_ / "t.csv");
    ASSERT_TRUE(temp) << temp.error().message;
    ASSERT_TRUE(write_all(temp->fd(), "new"));
    testing::Steps taken;
    testing::steps = &taken;
    const auto moved = temp->move_to(dir_ / "t.csv", existing, testing::kFakeCalls);
    testing::steps = nullptr;
    ASSERT_TRUE(moved) << moved.error().message;
    EXPECT_EQ(taken.taken, expected);
    EXPECT_EQ(read_bytes(dir_ / "t.csv"), "new");
    fs::remove(dir_ / "t.csv");
  }
}

// A writer that renames its own finished file over the temporary (libzip does) leaves the lock
// and the descriptor on the file it replaced: relock takes the file now at the path, so that the
// placement syncs that file's data and no clean-up removes it meanwhile.
TEST_F(TempFileTest, RelockTakesTheFileRenamedOverIt) {
  auto temp = TempFile::create_beside(dir_ / "book.xlsx");
  ASSERT_TRUE(temp) << temp.error().message;
  std::ofstream(dir_ / "written") << "archive";
  fs::rename(dir_ / "written", temp->path());
  temp->relock();
  struct stat opened {};
  struct stat named {};
  ASSERT_EQ(::fstat(temp->fd(), &opened), 0);
  ASSERT_EQ(::stat(temp->path().c_str(), &named), 0);
  EXPECT_EQ(opened.st_ino, named.st_ino);
  remove_stale_temps(dir_);
  ASSERT_TRUE(fs::exists(temp->path()));
  const auto moved = temp->move_to(dir_ / "book.xlsx", Existing::kKeep);
  ASSERT_TRUE(moved) << moved.error().message;
  EXPECT_EQ(read_bytes(dir_ / "book.xlsx"), "archive");
}

// A finished file moved to a name that is taken stays where it is; to a free name it goes.
TEST_F(TempFileTest, MoveIntoPlaceNeverReplacesWhenKeeping) {
  const fs::path temp = dir_ / "temp";
  std::ofstream(temp) << "new";
  std::ofstream(dir_ / "target.xlsx") << "old";
  const auto moved = move_into_place(temp, dir_ / "target.xlsx", Existing::kKeep);
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved, SaveOutcome::kPathTaken);
  EXPECT_EQ(read_bytes(temp), "new");
  EXPECT_EQ(read_bytes(dir_ / "target.xlsx"), "old");
  const auto placed = move_into_place(temp, dir_ / "free.xlsx", Existing::kKeep);
  ASSERT_TRUE(placed);
  EXPECT_EQ(*placed, SaveOutcome::kWritten);
  EXPECT_FALSE(fs::exists(temp));
  EXPECT_EQ(read_bytes(dir_ / "free.xlsx"), "new");
}

// Paths are shown with each maximal invalid UTF-8 sequence replaced by one U+FFFD.
TEST(ResultFileText, CreateErrorShowsThePathAsText) {
  const std::pair<std::string, std::string> cases[] = {
      {"/data/out.csv", "Cannot create file: /data/out.csv"},
      {"/data/\xff\xfe.csv", "Cannot create file: /data/\uFFFD\uFFFD.csv"},
      {"/data/x\xe2\x82.csv", "Cannot create file: /data/x\uFFFD.csv"},
  };
  for (const auto& [path, expected] : cases) {
    EXPECT_EQ(file_create_error(path).message, expected);
  }
}

// Temporary files a crashed or killed save left behind go at the next save into that folder, ours
// and libzip's beside ours alike; those of a running save stay, and so does every other file,
// however much its name looks like ours.
TEST_F(TempFileTest, LeftoverTemporaryFilesAreRemoved) {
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
TEST_F(TempFileTest, KilledWorkbookSaveLeavesNothingAfterTheNextSave) {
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

}  // namespace
}  // namespace rend
