#pragma once
// Loading a data file into a table: one table of loaders, chosen by the file's extension.
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/error.h"
#include "core/file_io.h"
#include "core/loaded_table.h"
#include "core/table.h"

namespace rend {

using LoadFile = Result<LoadedTable> (*)(const std::filesystem::path& path,
                                         std::optional<std::string_view> sheet);

struct FileLoader {
  std::string_view extension;  // lower-cased, without the dot
  LoadFile load;
  // A workbook loads one sheet (a name chooses it; none or "" is the first) and gives every sheet
  // name; any other file gives no sheet names and takes no sheet name.
  bool is_workbook;
};

// The loader of a lower-cased extension, or nullptr. The back end loads csv (comma), tsv and txt
// (TAB), xls, xlsx, xlsm and xlsb.
const FileLoader* find_loader(std::string_view extension);

// Loads the file with the loader of its extension ("Unsupported file type: .<ext>" otherwise). A
// path holding a NUL is refused (kPathHasNul) before anything is opened.
Result<LoadedTable> load_table(const std::filesystem::path& path,
                               std::optional<std::string_view> sheet = std::nullopt);

}  // namespace rend
