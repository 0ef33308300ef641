// The program's data folder in the user's folders.
#include "processor/data_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace rend {
namespace {

constexpr std::string_view kDataFolderName = "Sorvel";

std::optional<std::filesystem::path> environment_folder(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

std::optional<std::filesystem::path> home_folder() {
  if (auto home = environment_folder("HOME")) return home;
  std::vector<char> buffer(16384);
  passwd entry;
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      found->pw_dir == nullptr || *found->pw_dir == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(found->pw_dir);
}

// The per-user data folder: $XDG_DATA_HOME when it is an absolute path (relative ones are to be
// ignored), else ~/.local/share.
std::optional<std::filesystem::path> user_data_folder() {
  if (auto data_home = environment_folder("XDG_DATA_HOME"); data_home && data_home->is_absolute()) {
    return data_home;
  }
  if (auto home = home_folder()) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace

std::filesystem::path data_root_dir() {
  if (auto data = user_data_folder()) return *data / kDataFolderName;
  if (auto home = home_folder()) return *home / kDataFolderName;
  return std::filesystem::path(".") / kDataFolderName;
}

}  // namespace rend
