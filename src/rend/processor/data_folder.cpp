// The program's data folder in the user's folders.
#include "processor/data_folder.h"

#include "core/user_folders.h"

namespace rend {
namespace {

constexpr std::string_view kDataFolderName = "Sorvel";

}  // namespace

std::filesystem::path data_root_dir() {
  if (auto data = user_folder("XDG_DATA_HOME", ".local/share")) return *data / kDataFolderName;
  return std::filesystem::path(".") / kDataFolderName;
}

}  // namespace rend
