#pragma once
// Shared body of the workbook fuzz targets: arbitrary bytes as a workbook of one format, every
// sheet loaded (by name and as the first sheet). No crash, no hang, no allocation out of
// proportion; a loaded table is rectangular and a failure carries one of the loader's messages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "core/memory_budget.h"
#include "workbook/reader.h"

inline void check_workbook_result(const rend::Result<rend::LoadedTable>& loaded) {
  if (!loaded) {
    const std::string& message = loaded.error().message;
    if (!message.starts_with(rend::kCannotOpenExcel) &&
        !message.starts_with(rend::kSheetNotFound) && !message.starts_with(rend::kCannotReadSheet) &&
        !message.starts_with(rend::kPasswordProtected) &&
        !message.starts_with(rend::kFileTooLarge) && message != rend::kNoSheets) {
      std::abort();
    }
    return;
  }
  const rend::Table& table = loaded->table;
  if (table.data.size() != table.columns.size()) std::abort();
  for (const rend::ColumnPtr& column : table.data) {
    if (column->cells.size() != table.row_count) std::abort();
  }
}

// `open` is the format's reader (rend::open_xlsx, rend::open_xlsb, rend::open_xls).
inline void fuzz_workbook(const std::uint8_t* data, std::size_t size,
                          std::optional<rend::WorkbookReader> (*open)(rend::WorkbookBytes)) {
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  check_workbook_result(rend::load_workbook(open(bytes), std::nullopt, "fuzz"));
  const auto reader = open(bytes);
  if (!reader) return;
  constexpr std::size_t kMaxSheets = 8;
  for (std::size_t idx = 0; idx < reader->sheet_names.size() && idx < kMaxSheets; ++idx) {
    check_workbook_result(rend::load_workbook(open(bytes), reader->sheet_names[idx], "fuzz"));
  }
}
