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
// The delimited reader over an already decoded text (the table's texts point into it).
Result<Table> parse_delimited(std::string text, char delimiter);

}  // namespace rend
