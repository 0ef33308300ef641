#include "core/file_io.h"

#include <gtest/gtest.h>

#include <fstream>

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

}  // namespace
}  // namespace rend
