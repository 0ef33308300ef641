/*
 * Runs home_folder and user_folder through a table of settings for one variable and HOME, with the
 * account's own password entry as the last fallback.
 */
#include "core/user_folders.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include "core/test_environment.h"

namespace rend {
namespace {

TEST(UserFolders, VariableThenHomeThenPasswordDatabase) {
  const passwd* entry = getpwuid(getuid());
  ASSERT_NE(entry, nullptr);
  // Copied because a later password-database call may overwrite the storage that getpwuid returns.
  const std::string account_home = entry->pw_dir;
  struct Case {
    const char* variable;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/xdg", "/home/u", "/xdg"},
      {"/xdg", nullptr, "/xdg"},
      {"relative/xdg", "/home/u", "/home/u/.local/share"},
      {"", "/home/u", "/home/u/.local/share"},
      {nullptr, "/home/u", "/home/u/.local/share"},
      {nullptr, "", account_home + "/.local/share"},
      {"relative", nullptr, account_home + "/.local/share"},
  };
  // Declared outside the loop: the guard saves a variable's value only at its first set, so the
  // originals come back however many cases follow.
  testing::EnvironmentGuard environment;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    environment.set("SORVEL_TEST_FOLDER", c.variable);
    environment.set("HOME", c.home);
    EXPECT_EQ(user_folder("SORVEL_TEST_FOLDER", ".local/share"), c.expected);
    EXPECT_EQ(home_folder(), c.home != nullptr && *c.home != '\0' ? c.home : account_home);
  }
}

}  // namespace
}  // namespace rend
