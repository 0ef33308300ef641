#pragma once
// Comma- and tab-separated text: the reader behind the csv, tsv and txt loaders.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/table.h"

namespace rend {

inline constexpr std::string_view kFailedCsvHeaders = "Failed to read CSV headers";

Result<Table> load_delimited(const std::filesystem::path& path, char delimiter);
// The delimited reader over an already decoded text (the table's texts point into it). A table
// that would take more than the memory budget fails with file_too_large(name) before it is built.
Result<Table> parse_delimited(std::string text, char delimiter, std::string_view name = {});

}  // namespace rend
