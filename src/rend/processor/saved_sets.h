#pragma once
// The saved filter and group set files: one pretty-printed JSON file per set in the data folder's
// "filters" or "groups" folder. The requests on them are listed in handlers.h.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "processor/entry.h"

namespace rend {

inline constexpr std::string_view kFiltersFolder = "filters";
inline constexpr std::string_view kGroupsFolder = "groups";

// The free path for a new set file named `name` (".json" appended unless it ends so) in the
// data folder's sub-folder `folder_word`.
std::filesystem::path saved_set_path(std::string_view folder_word, std::string_view name);
// Writes the value pretty-printed (two spaces per level) to the first free name from `base`,
// whole: into a temporary file first, then moved into place without replacing anything.
Result<std::filesystem::path> write_json_pretty(const std::filesystem::path& base,
                                                const Json& value);
// The file parsed as JSON (keys in file order), or the reading or parsing message. Only a regular
// file (after following links) of at most 64 MiB is read.
Result<Json> read_json_file(const std::filesystem::path& path);
// read_json_file's value, or {"error": <its message>}.
Json read_json_or_error(const std::filesystem::path& path);
// Birth time in whole seconds since 1970; 0 when the file system does not record it.
std::uint64_t file_created_secs(const std::filesystem::path& path);
// One SavedSetEntry per "*.json" entry of the folder, in directory order; none when the folder
// cannot be listed.
Json list_saved_sets(const std::filesystem::path& folder);

}  // namespace rend
