#pragma once
// Loading a data file into a table, the loader chosen by the file's extension.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/file_io.h"
#include "core/table.h"

namespace rend {

// Chooses the loader by extension. A sheet name (workbooks only; empty = the first sheet).
Result<Table> load_table(const std::filesystem::path& path,
                         std::optional<std::string_view> sheet = std::nullopt);

}  // namespace rend
