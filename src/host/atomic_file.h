#pragma once
// Replacing a file so that readers see the old or the new content, never a part: the new content
// goes to a temporary file in the same folder, is flushed to disk and renamed over the target.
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

}  // namespace host
