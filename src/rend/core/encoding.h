#pragma once
// Turning a data file's bytes into UTF-8 text: byte-order marks, UTF-8 validation, UTF-16 in both
// byte orders and the windows-1251 fallback. The UTF-8 and UTF-16 rules themselves are in utf8.h.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/utf8.h"

namespace rend {

// The file's content as UTF-8. Fails only when the file cannot be read (the system's message).
Result<std::string> detect_and_decode_text(const std::filesystem::path& path);
// The same decision over bytes already in memory: a byte-order mark at the start chooses UTF-8 or
// UTF-16; without one, valid UTF-8 stays as it is and anything else is windows-1251.
std::string decode_text_bytes(std::string bytes);
std::string decode_utf16(std::string_view bytes, bool little_endian);
std::string decode_windows_1251(std::string_view bytes);

}  // namespace rend
