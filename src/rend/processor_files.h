#pragma once
// The files the requests write and read besides the data file: result files next to it (their
// names and the rule that nothing is ever overwritten) and the saved filter and group sets in the
// program's data folder.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "error.h"
#include "processor.h"
#include "table.h"
#include "table_write.h"

namespace rend {

// --- names and paths from requests -------------------------------------------------------------

inline constexpr std::string_view kNameHasNul = "File name cannot contain a NUL character";
inline constexpr std::string_view kNameHasSeparator = "File name cannot contain path separators";

// Whether the text holds a NUL byte: the system would read such a path only up to it.
bool has_nul(std::string_view text);
// Why a name the user gives a file cannot name one entry of the folder chosen for it: a NUL
// (kNameHasNul), or "/" or "\" (kNameHasSeparator, on every platform, so that a name that works
// here works everywhere); nothing when it can.
std::optional<std::string_view> file_name_refusal(std::string_view name);

// --- result files ----------------------------------------------------------------------------

// A file name split at its last dot: "a.tar.gz" is a.tar + gz, ".env" and "notes" have no
// extension, "notes." has the empty one; "", "." and ".." have neither part.
struct NameSplit {
  std::optional<std::string> stem;
  std::optional<std::string> extension;
};
NameSplit split_file_name(std::string_view name);

// Where the result of a data file goes: next to it, "<stem>_flt.<ext>" without a new name; a new
// name with its own result extension (exactly xlsx, csv, tsv or txt) keeps only its last
// component; any other new name is used whole, followed by "." and the data file's extension.
std::filesystem::path output_path(const std::filesystem::path& data_path,
                                  const std::optional<std::string>& new_name);
// Whether something (a file, a folder, a symbolic link even when it leads nowhere) is at `path`.
bool exists_here(const std::filesystem::path& path);
// `path` when nothing is there, else the first free "<stem>_<n>.<ext>" (n = 1, 2, ...) beside it.
// A folder, and a symbolic link even when it leads nowhere, count as something.
std::filesystem::path non_clashing_path(const std::filesystem::path& path);

// Why a result cannot go where a request asks: a data path holding a NUL (kPathHasNul), or a new
// name that file_name_refusal refuses. A result name is a name, never a path.
std::optional<std::string_view> result_target_refusal(std::string_view data_path,
                                                      const std::optional<std::string>& new_name);

// Runs `write` on non_clashing_path(base) until it writes (kWritten), taking the next free name
// each time a file appeared under the chosen one meanwhile. The path written, or write's error.
Result<std::filesystem::path> save_under_free_name(
    const std::filesystem::path& base,
    const std::function<Result<SaveOutcome>(const std::filesystem::path&)>& write);
// save_table under the first free name from `base`; never replaces anything.
Result<std::filesystem::path> save_table_new(const Table& table, const std::filesystem::path& base);

// The request member as text, or nothing when it is absent or not text.
std::optional<std::string> text_member(const Json& request, std::string_view key);
// The path as reply text: the empty text when it is not valid UTF-8.
std::string utf8_or_empty(const std::filesystem::path& path);
// {"status":"ok","message":"File saved","saved_path":<path>}
Reply file_saved_reply(const std::filesystem::path& path);

// --- saved sets ------------------------------------------------------------------------------

inline constexpr std::string_view kFiltersFolder = "filters";
inline constexpr std::string_view kGroupsFolder = "groups";

// The folder "Sorvel" in the user's data folder ($XDG_DATA_HOME, else ~/.local/share), else in
// the home folder, else in the current folder.
std::filesystem::path data_root_dir();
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
