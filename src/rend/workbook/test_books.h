#pragma once
// Opening workbook bytes in the format a test file's extension names, and zip archives of parts.
#include <zip.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// A zip archive of the given parts, in memory (stored, no compression, unless `deflate`).
inline std::string zip_of(const std::vector<std::pair<std::string, std::string>>& parts,
                          bool deflate = false) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(buffer);
  zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
  for (const auto& [name, content] : parts) {
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                             deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
  }
  zip_close(archive);
  std::string out;
  zip_source_open(buffer);
  zip_source_seek(buffer, 0, SEEK_END);
  out.resize(static_cast<std::size_t>(zip_source_tell(buffer)));
  zip_source_seek(buffer, 0, SEEK_SET);
  zip_source_read(buffer, out.data(), out.size());
  zip_source_close(buffer);
  zip_source_free(buffer);
  zip_error_fini(&error);
  return out;
}

}  // namespace rend::testing
