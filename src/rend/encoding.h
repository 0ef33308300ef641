#pragma once
// Turning a data file's bytes into UTF-8 text: byte-order marks, UTF-8 validation, UTF-16 in both
// byte orders and the windows-1251 fallback.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "error.h"

namespace rend {

inline constexpr std::string_view kNotRegularFile = "Not a regular file";

// The whole content of the file at `path` when it is a regular file once symbolic links are
// followed: a FIFO or a device is refused (kNotRegularFile) without waiting or reading, a folder
// with the system's "Is a directory", content beyond `max_size` bytes with "File too large".
// Otherwise fails with the system's message.
Result<std::string> read_whole_file(const std::filesystem::path& path,
                                    std::size_t max_size = SIZE_MAX);
// The file's content as UTF-8. Fails only when the file cannot be read (the system's message).
Result<std::string> detect_and_decode_text(const std::filesystem::path& path);
// The same decision over bytes already in memory (the label comes from their first bytes).
std::string decode_text_bytes(std::string bytes);
bool is_valid_utf8(std::string_view bytes);
// Each maximal invalid subsequence becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
std::string decode_utf16(std::string_view bytes, bool little_endian);
std::string decode_windows_1251(std::string_view bytes);

}  // namespace rend
