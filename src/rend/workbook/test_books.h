#pragma once
// Opening workbook bytes in the format a test file's extension names, and zip archives of parts.
#include <zip.h>

#include <cstdint>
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

// A compound file of 512-byte sectors holding these streams (at most four, of 60 KB in all), each
// in sectors of its own (no mini stream): sector 0 is the FAT, sector 1 the directory.
inline std::string compound_file_of(
    const std::vector<std::pair<std::string, std::string>>& streams) {
  constexpr std::size_t kSector = 512;
  constexpr std::uint32_t kEnd = 0xFFFFFFFE;
  constexpr std::uint32_t kFree = 0xFFFFFFFF;
  const auto put = [](std::string& bytes, std::size_t at, std::uint32_t value, int size) {
    for (int byte = 0; byte < size; ++byte)
      bytes[at + byte] = static_cast<char>(value >> (8 * byte));
  };
  std::string bytes(kSector * 3, '\0');
  bytes.replace(0, 8, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  put(bytes, 24, 0x3E, 2);
  put(bytes, 26, 3, 2);
  put(bytes, 28, 0xFFFE, 2);
  put(bytes, 30, 9, 2);  // 512-byte sectors
  put(bytes, 32, 6, 2);
  put(bytes, 44, 1, 4);     // one FAT sector
  put(bytes, 48, 1, 4);     // the directory
  put(bytes, 56, 0, 4);     // no stream is small enough for the mini stream
  put(bytes, 60, kEnd, 4);  // no mini FAT
  put(bytes, 68, kEnd, 4);  // no DIFAT sectors
  put(bytes, 76, 0, 4);     // the FAT is sector 0
  for (std::size_t idx = 1; idx < 109; ++idx) put(bytes, 76 + idx * 4, kFree, 4);
  const std::size_t fat = kSector;
  const std::size_t directory = 2 * kSector;
  for (std::size_t id = 0; id < kSector / 4; ++id) put(bytes, fat + id * 4, kFree, 4);
  put(bytes, fat, 0xFFFFFFFD, 4);
  put(bytes, fat + 4, kEnd, 4);
  std::uint32_t next = 2;
  for (std::size_t idx = 0; idx < streams.size(); ++idx) {
    const auto& [name, content] = streams[idx];
    const std::size_t entry = directory + idx * 128;
    for (std::size_t pos = 0; pos < name.size(); ++pos) put(bytes, entry + pos * 2, name[pos], 2);
    put(bytes, entry + 64, static_cast<std::uint32_t>((name.size() + 1) * 2), 2);
    bytes[entry + 66] = 2;  // a stream
    for (std::size_t link = 0; link < 3; ++link) put(bytes, entry + 68 + link * 4, kFree, 4);
    const auto sectors = static_cast<std::uint32_t>((content.size() + kSector - 1) / kSector);
    put(bytes, entry + 116, sectors == 0 ? kEnd : next, 4);
    put(bytes, entry + 120, static_cast<std::uint32_t>(content.size()), 4);
    for (std::uint32_t sector = 0; sector < sectors; ++sector, ++next) {
      put(bytes, fat + next * 4, sector + 1 == sectors ? kEnd : next + 1, 4);
    }
    bytes += content;
    bytes.resize((bytes.size() + kSector - 1) / kSector * kSector, '\0');
  }
  return bytes;
}

// The records of an xls workbook stream: the globals' BOF, then `records`, then EOF.
inline std::string biff_globals_with(const std::string& records) {
  const auto record = [](std::uint16_t type, const std::string& body) {
    std::string out{static_cast<char>(type & 0xFF), static_cast<char>(type >> 8),
                    static_cast<char>(body.size() & 0xFF), static_cast<char>(body.size() >> 8)};
    return out + body;
  };
  // BIFF8 (0x0600), workbook globals (0x0005).
  const std::string bof =
      record(0x0809, std::string("\x00\x06\x05\x00", 4) + std::string(12, '\0'));
  return bof + records + record(0x000A, "");
}

// A FILEPASS record (RC4 encryption), as an encrypted xls workbook holds it.
inline std::string biff_file_pass() {
  return std::string("\x2F\x00\x06\x00\x01\x00\x01\x00\x02\x00", 10);
}

}  // namespace rend::testing
