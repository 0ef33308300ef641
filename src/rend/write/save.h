#pragma once
// Writing one table to one result file: comma- or tab-separated text, or an xlsx workbook, chosen
// by the output path's extension. The writers never pick names and create no folders; the callers
// (save_current_file, quick_filter_apply_save) do that.
#include <filesystem>
#include <string_view>

#include "core/error.h"
#include "core/table.h"

namespace rend {

inline constexpr std::string_view kUnsupportedSaveType = "Unsupported file type for saving: .";
inline constexpr std::string_view kCannotCreateFile = "Cannot create file: ";
inline constexpr std::string_view kExcelLimits =
    "Row or column exceeds Excel's allowed limits (1,048,576 x 16,384).";
inline constexpr std::string_view kExcelStringLimit =
    "String exceeds Excel's limit of 32,767 characters.";

// What to do when something already exists at the output path.
enum class Existing {
  kReplace,  // truncate or replace it
  kKeep,     // leave it alone and write nothing (SaveOutcome::kPathTaken)
};
enum class SaveOutcome { kWritten, kPathTaken };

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

// The delimited writer: a header record, then one record per row, every record ended by LF; a
// field is quoted only when it holds the delimiter, a quote, CR or LF, and a record made of one
// empty field is written as "". UTF-8, no byte-order mark. The text goes into a temporary file in
// the same folder that is synced and moved into place once complete (place_file), so neither a
// failed or killed save nor a power cut ever leaves a partial file under the result's name.
Result<SaveOutcome> write_delimited(const Table& table, const std::filesystem::path& path,
                                    char delimiter, Existing existing = Existing::kReplace);

// The xlsx writer: one worksheet "Sheet1", the header row then the rows; null cells and empty
// texts are left empty. The limits of the format are checked before anything touches the disk;
// the workbook is written to a temporary file in the same folder, synced and moved into place at
// the end (place_file), so a failure leaves no file behind.
Result<SaveOutcome> write_xlsx(const Table& table, const std::filesystem::path& path,
                               Existing existing = Existing::kReplace);

// "Cannot create file: " followed by the path as text (invalid UTF-8 shown as U+FFFD).
Error file_create_error(const std::filesystem::path& path);

// A path as display text: its bytes, invalid UTF-8 replaced by U+FFFD.
std::string path_text(const std::filesystem::path& path);

// Writes `text` as the whole content of the file (created or truncated); the system's message on
// failure.
Result<void> write_file_text(const std::filesystem::path& path, std::string_view text);

}  // namespace rend
