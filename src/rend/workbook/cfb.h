#pragma once
// The compound file container of xls workbooks: a small FAT file system inside one file.
#include <optional>
#include <string>
#include <string_view>

namespace rend {

// The bytes of the stream with this name (letter case ignored, ASCII names only), or nothing
// when the container is damaged or holds no such stream. Every sector chain is checked against
// the file's size and for loops, so the result is never larger than the file.
std::optional<std::string> read_compound_stream(std::string_view file, std::string_view name);
// Whether the bytes start as a compound file does.
bool is_compound_file(std::string_view file);
// Whether the container's directory names a stream of this name (its bytes are not read).
bool has_compound_stream(std::string_view file, std::string_view name);

}  // namespace rend
