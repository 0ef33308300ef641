/*
 * Nothing is cached, so a changed environment variable counts from the next call on. user_folder
 * falls back on home_folder, and neither creates a folder or checks that it exists.
 */
#include "core/user_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace rend {
namespace {

// The longest password-database entry we expect; getpwuid_r fails (ERANGE) beyond it.
constexpr std::size_t kPasswdBuffer = 16384;

}  // namespace

std::optional<std::filesystem::path> home_folder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::filesystem::path(home);
  }
  std::vector<char> buffer(kPasswdBuffer);
  passwd entry;
  passwd* found = nullptr;
  // getpwuid_r returns 0 with `found` null when the user has no entry, so both are tested. The
  // entry's strings live in `buffer`, hence the path built before returning.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

std::optional<std::filesystem::path> user_folder(const char* variable,
                                                 std::string_view below_home) {
  if (const char* value = std::getenv(variable); value != nullptr) {
    std::filesystem::path folder(value);
    if (folder.is_absolute()) return folder;
  }
  if (auto home = home_folder()) return *home / below_home;
  return std::nullopt;
}

}  // namespace rend
