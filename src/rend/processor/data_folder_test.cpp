/*
 * Checks data_root_dir against pairs of XDG_DATA_HOME and HOME: an absolute data home is used,
 * while a relative, empty or null one gives way to .local/share under HOME.
 */
#include "processor/data_folder.h"

#include <gtest/gtest.h>

#include "core/test_environment.h"

namespace rend {
namespace {

TEST(DataRootDir, FallsBackInOrder) {
  struct Case {
    const char* data_home;
    const char* home;
    const char* expected;
  };
  testing::EnvironmentGuard environment;
  const Case cases[] = {
      {"/xdg", "/home/u", "/xdg/Sorvel"},
      {"relative/xdg", "/home/u", "/home/u/.local/share/Sorvel"},
      {"", "/home/u", "/home/u/.local/share/Sorvel"},
      {nullptr, "/home/u", "/home/u/.local/share/Sorvel"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.expected);
    // Both variables are set in each round, so no case depends on the one before.
    environment.set("XDG_DATA_HOME", test.data_home);
    environment.set("HOME", test.home);
    EXPECT_EQ(data_root_dir().string(), test.expected);
  }
}

}  // namespace
}  // namespace rend
