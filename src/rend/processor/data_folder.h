#pragma once
// The program's data folder, which holds the saved filter and group sets.
#include <filesystem>

namespace rend {

// The folder "Sorvel" in the user's data folder (user_folder: $XDG_DATA_HOME, else
// ~/.local/share), else, with no home folder at all, in the current folder.
std::filesystem::path data_root_dir();

}  // namespace rend
