#pragma once
// Replacing a file so that readers see the old or the new content, never a part, even after a
// power cut: the new content goes to a temporary file in the same folder, which the back end's
// place_file syncs to disk and renames over the target before it syncs the folder.
//
// The temporary file of "dir/name" is "dir/.name.tmp-XXXXXX" (six characters chosen by mkstemp).
// The writer holds an exclusive lock on it until it is renamed or removed, so a temporary that
// nobody holds is the leftover of a writer that was killed; remove_stale_temporaries clears those
// (the lock and the leftover test are the back end's: lock_new_temporary, remove_unlocked_file).
// Unlike the back end's result files (".sorvel-<hex>.tmp"), the name carries the target's: the
// host's files (the executable, the settings) sit in folders shared with other files, and a
// clean-up there removes only the temporaries of the one file it looks after. A result's name
// may already be as long as names can be, so the back end's temporaries cannot carry it.
#include <filesystem>
#include <functional>
#include <string_view>

#include "result.h"

namespace host {

// `verify`, when given, checks the written temporary file before it replaces the target; a failure
// leaves the target untouched.
using VerifyWritten = std::function<Result<void>(const std::filesystem::path& written)>;
Result<void> write_file_atomically(
    const std::filesystem::path& target, std::string_view content,
    std::filesystem::perms permissions = std::filesystem::perms(0644),
    const VerifyWritten& verify = {});

// Whether `name` is the form of a temporary file of `target`'s name: ".name.tmp-" and six
// letters or digits, nothing before or after (".sorvel.tmp-a8Zk0q" for "sorvel").
bool is_temporary_name(std::string_view name, std::string_view target_name);

// Removes the temporary files of `target` that no writer holds: regular files of exactly that
// form, beside it. Files of any other name, links and the temporaries of a running writer are
// left alone. Gives the number removed.
int remove_stale_temporaries(const std::filesystem::path& target);

}  // namespace host
