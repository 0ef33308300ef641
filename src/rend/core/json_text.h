#pragma once
// Our own compact JSON writer for replies that can be large (previews of whole tables), without
// building a DOM. It writes what the JSON library's compact dump writes for the same values, except
// that a float takes the shortest digits that read back (12345678901234568.0 where the library
// writes 1.2345678901234568e+16, 1889.16404 where it writes 1889.1640400000001).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/cell.h"

namespace rend {

// A JSON string literal, quotes included. Each maximal invalid UTF-8 subsequence is written as one
// U+FFFD (the rule of decode_utf8_lossy).
void append_json_string(std::string& out, std::string_view text);
// A double as JSON: shortest round-trip digits (a whole value from 2^53 up written out as its
// float text: 98765432109876540.0); an integral value keeps ".0" so that it reads back as a
// float. Non-finite values (never stored in cells) are written as null.
void append_json_double(std::string& out, double value);
void append_json_uint(std::string& out, std::uint64_t value);
void append_json_int(std::string& out, std::int64_t value);
void append_json_cell(std::string& out, const CellValue& cell);
// A list of texts: ["a","b"].
void append_json_strings(std::string& out, std::span<const std::string> values);

}  // namespace rend
