#pragma once
// Our own compact JSON writer for replies that can be large (previews of whole tables). It writes
// what nlohmann's compact dump writes for the same values, without building a DOM.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/table.h"

namespace rend {

// A JSON string literal, quotes included. Each maximal invalid UTF-8 subsequence is written as one
// U+FFFD (the rule of decode_utf8_lossy).
void append_json_string(std::string& out, std::string_view text);
// A double as JSON: shortest round-trip digits; an integral value keeps ".0" so that it reads
// back as a float. Non-finite values (never stored in cells) are written as null.
void append_json_double(std::string& out, double value);
void append_json_uint(std::string& out, std::uint64_t value);
void append_json_int(std::string& out, std::int64_t value);
void append_json_cell(std::string& out, const CellValue& cell);
// A list of texts: ["a","b"].
void append_json_strings(std::string& out, std::span<const std::string> values);
// A nlohmann value, compact.
void append_json_value(std::string& out, const Json& value);

}  // namespace rend
