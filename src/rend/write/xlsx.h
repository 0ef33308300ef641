#pragma once
// The xlsx writer: one plain worksheet.
#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/table.h"
#include "write/temp_file.h"

namespace rend {

inline constexpr std::string_view kExcelLimits =
    "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).";
inline constexpr std::string_view kExcelStringLimit =
    "String exceeds Excel's limit of 32,767 characters.";

// One worksheet "Sheet1", the header row then the rows; null cells and empty texts are left empty.
// The limits of the format are checked before anything touches the disk; the workbook is written
// to a temporary file in the same folder, synced and moved into place at the end (place_file), so
// a failure leaves no file behind.
Result<SaveOutcome> write_xlsx(const Table& table, const std::filesystem::path& path,
                               Existing existing = Existing::kReplace);

}  // namespace rend
