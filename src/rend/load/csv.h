#pragma once
// Comma- and tab-separated text: the reader behind the csv, tsv and txt loaders.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/table.h"

namespace rend {

inline constexpr std::string_view kFailedCsvHeaders = "Failed to read CSV headers";

// Refuses a file beyond the memory budget (file_too_large) before reading it whole: see
// delimited_file_fits_budget.
Result<Table> load_delimited(const std::filesystem::path& path, char delimiter);
// Whether a delimited file may fit the memory budget, judged from its size and the length of its
// first line, read up to its first line break (or until that line alone is too long): the text
// takes at least the file's size (half of it for UTF-16, which may shrink as UTF-8) and the
// header's names at least that line's length, several times over (kHeaderCopies). True when the
// file cannot be read: the reader names that failure.
bool delimited_file_fits_budget(const std::filesystem::path& path);
// The delimited reader over an already decoded text (the table's texts point into it). A table
// that would take more than the memory budget fails with file_too_large(name) before it is built.
Result<Table> parse_delimited(std::string text, char delimiter, std::string_view name = {});

}  // namespace rend
