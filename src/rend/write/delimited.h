#pragma once
// The delimited writer: comma- or tab-separated text.
#include <filesystem>

#include "core/error.h"
#include "core/table.h"
#include "write/temp_file.h"

namespace rend {

// A header record, then one record per row, every record ended by LF; a field is quoted only when
// it holds the delimiter, a quote, CR or LF, and a record made of one empty field is written as
// "". UTF-8, no byte-order mark. The text goes into a temporary file in the same folder that is
// synced and moved into place once complete (place_file), so neither a failed or killed save nor a
// power cut ever leaves a partial file under the result's name.
Result<SaveOutcome> write_delimited(const Table& table, const std::filesystem::path& path,
                                    char delimiter, Existing existing = Existing::kReplace);

}  // namespace rend
