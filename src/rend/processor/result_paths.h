#pragma once
// The names and paths of the files requests write besides the data file: names and paths from
// requests are checked before any file call, and result files go next to the data file under a
// name that never replaces anything.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/file_io.h"
#include "core/table.h"
#include "processor/entry.h"
#include "write/save.h"
#include "write/temp_file.h"

namespace rend {

// --- names and paths from requests -------------------------------------------------------------

inline constexpr std::string_view kNameHasNul = "File name cannot contain a NUL character";
inline constexpr std::string_view kNameHasSeparator = "File name cannot contain path separators";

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
// name with its own named result extension (exactly xlsx, csv, tsv or txt) keeps only its last
// component; any other new name is used whole, followed by "." and the data file's extension.
std::filesystem::path output_path(const std::filesystem::path& data_path,
                                  const std::optional<std::string>& new_name);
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

// The path as reply text: the empty text when it is not valid UTF-8.
std::string utf8_or_empty(const std::filesystem::path& path);
// {"status":"ok","message":"File saved","saved_path":<path>}
Reply file_saved_reply(const std::filesystem::path& path);

}  // namespace rend
