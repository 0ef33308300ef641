#pragma once
// Opening workbook bytes in the format a test file's extension names.
#include <optional>
#include <string_view>

#include "workbook/reader.h"

namespace rend::testing {

inline std::optional<WorkbookReader> open_book(WorkbookBytes bytes, std::string_view extension) {
  if (extension == "xls") return open_xls(std::move(bytes));
  if (extension == "xlsb") return open_xlsb(std::move(bytes));
  return open_xlsx(std::move(bytes));
}

// The table of one sheet of workbook bytes; `path_text` is what the failure messages name.
inline Result<Table> load_book(WorkbookBytes bytes, std::string_view extension,
                               std::optional<std::string_view> sheet, std::string_view path_text) {
  Result<LoadedTable> loaded =
      load_workbook(open_book(std::move(bytes), extension), sheet, path_text);
  if (!loaded) return std::unexpected(std::move(loaded.error()));
  return std::move(loaded->table);
}

}  // namespace rend::testing
