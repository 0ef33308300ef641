// The loader table: which reader loads a data file, by the file's extension.
#include "load/loader.h"

#include <system_error>

#include "load/csv.h"
#include "workbook/reader.h"

namespace rend {
namespace {

// Ends with the dot because extensions are handled without theirs: "pdf" gives "Unsupported file
// type: .pdf".
constexpr std::string_view kUnsupportedType = "Unsupported file type: .";

// The sheet names stay empty, so handle_master_file reports an empty active sheet unless the
// request named one.
Result<LoadedTable> delimited(const std::filesystem::path& path, char delimiter) {
  Result<Table> table = load_delimited(path, delimiter);
  if (!table) return std::unexpected(std::move(table.error()));
  return LoadedTable{std::move(*table), {}};
}

// The sheet parameter is there only to match LoadFile; load_table passes nullopt to loaders that
// are not workbooks.
Result<LoadedTable> load_csv(const std::filesystem::path& path, std::optional<std::string_view>) {
  return delimited(path, ',');
}

Result<LoadedTable> load_tsv(const std::filesystem::path& path, std::optional<std::string_view>) {
  return delimited(path, '\t');
}

// The readers open only regular files (open_regular_file), so a FIFO or a device gives no reader.
// A workbook that does not open is looked at once more, to tell password protection from damage.
Result<LoadedTable> workbook(const std::filesystem::path& path,
                             std::optional<std::string_view> sheet,
                             std::optional<WorkbookReader> (*open)(const std::filesystem::path&)) {
  std::optional<WorkbookReader> reader = open(path);
  // Checked only after a failed open, so a workbook that opens costs no second look.
  if (!reader && is_password_protected_file(path)) {
    return fail(std::string(kPasswordProtected) + path.filename().string());
  }
  // An empty reader is passed on too: load_workbook turns it into the "Cannot open Excel file"
  // error, which gives the whole path, where the password message gives only the file name.
  return load_workbook(std::move(reader), sheet, path.string());
}

Result<LoadedTable> load_xls(const std::filesystem::path& path,
                             std::optional<std::string_view> sheet) {
  return workbook(path, sheet, open_xls_file);
}

Result<LoadedTable> load_xlsx(const std::filesystem::path& path,
                              std::optional<std::string_view> sheet) {
  return workbook(path, sheet, open_xlsx_file);
}

Result<LoadedTable> load_xlsb(const std::filesystem::path& path,
                              std::optional<std::string_view> sheet) {
  return workbook(path, sheet, open_xlsb_file);
}

// Extensions must be lower case here, since find_loader compares them exactly. A txt file is split
// at tabs, so commas in it stay inside the cells.
constexpr FileLoader kLoaders[] = {
    {"csv", load_csv, false},  {"tsv", load_tsv, false},  {"txt", load_tsv, false},
    {"xls", load_xls, true},   {"xlsx", load_xlsx, true}, {"xlsm", load_xlsx, true},
    {"xlsb", load_xlsb, true},
};

}  // namespace

// The pointer leads into the constant table, so it stays valid and the caller frees nothing.
const FileLoader* find_loader(std::string_view extension) {
  for (const FileLoader& loader : kLoaders) {
    if (loader.extension == extension) return &loader;
  }
  return nullptr;
}

Result<LoadedTable> load_table(const std::filesystem::path& path,
                               std::optional<std::string_view> sheet) {
  if (has_nul(path.native())) return fail(std::string(kPathHasNul));
  const std::string extension = file_extension(path);
  const FileLoader* loader = find_loader(extension);
  if (loader == nullptr) return fail(std::string(kUnsupportedType) + extension);
  // A sheet name sent with a file that is not a workbook is dropped rather than refused: "a.csv"
  // with sheet "S" loads as if none was given.
  return loader->load(path, loader->is_workbook ? sheet : std::nullopt);
}

}  // namespace rend
