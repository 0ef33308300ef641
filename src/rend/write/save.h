#pragma once
// Writing one table to one result file: comma- or tab-separated text, or an xlsx workbook, chosen
// by the output path's extension. The writers never pick names and create no folders; the callers
// (save_current_file, quick_filter_apply_save) do that.
#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/table.h"
#include "write/temp_file.h"

namespace rend {

inline constexpr std::string_view kUnsupportedSaveType = "Unsupported file type for saving: .";

// The result extensions: what save_table writes, by the lower-cased extension of the path. A new
// name the user gives a result keeps its own extension only when it is exactly one of the named
// ones (csv, tsv, txt, xlsx); xlsm is written in the xlsx form so that the result of a workbook
// loaded from an xlsm file can keep that extension, but is no result form of its own to name.
enum class ResultForm { kComma, kTab, kWorkbook };
struct ResultExtension {
  std::string_view extension;
  ResultForm form;
  bool named;  // a new name with this extension is used as it is
};
inline constexpr ResultExtension kResultExtensions[] = {
    {"csv", ResultForm::kComma, true},      {"tsv", ResultForm::kTab, true},
    {"txt", ResultForm::kTab, true},        {"xlsx", ResultForm::kWorkbook, true},
    {"xlsm", ResultForm::kWorkbook, false},
};
// The entry of that extension (compared exactly), or nothing.
inline const ResultExtension* find_result_extension(std::string_view extension) {
  for (const ResultExtension& entry : kResultExtensions) {
    if (entry.extension == extension) return &entry;
  }
  return nullptr;
}

// Writes `table` to `path` by the path's lower-cased extension: csv (comma), tsv and txt (TAB),
// xlsx and xlsm (one plain worksheet). With Existing::kKeep the output is created exclusively, so
// a file that appears at `path` at any moment before the write is never touched; the answer is
// then kPathTaken and nothing was written. The table is never modified.
Result<SaveOutcome> save_table(const Table& table, const std::filesystem::path& path,
                               Existing existing = Existing::kReplace);

}  // namespace rend
