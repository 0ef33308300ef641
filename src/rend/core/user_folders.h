#pragma once
// The user's folders, found the same way by the back end (the data folder of saved sets) and the
// host (the settings folder).
#include <filesystem>
#include <optional>
#include <string_view>

namespace rend {

// The home folder: $HOME when it is set and not empty, else this user's entry in the password
// database; nothing when neither names one.
std::optional<std::filesystem::path> home_folder();

// A per-user base folder: $<variable> when it holds an absolute path (a relative one is ignored),
// else `below_home` inside the home folder ("XDG_DATA_HOME" and ".local/share" give
// ~/.local/share); nothing when there is no home folder either.
std::optional<std::filesystem::path> user_folder(const char* variable, std::string_view below_home);

}  // namespace rend
