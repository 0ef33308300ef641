#pragma once
#include <cstddef>
#include <nlohmann/json.hpp>
#include <string_view>

#include "result.h"

namespace host {
// Objects keep insertion order, as the page wrote them.
using Json = nlohmann::ordered_json;

// As deep as the back end reads requests. The JSON library copies, compares and prints values
// recursively, so a value nested 100,000 deep would exhaust the stack of whatever touches it.
inline constexpr std::size_t kMaxJsonDepth = 256;

inline constexpr std::string_view kJsonTooDeep = "it nests lists and objects more than 256 deep";
inline constexpr std::string_view kJsonInvalid = "it is not valid JSON";

// Parses JSON text that comes from outside the program (a page's message, the settings file, a
// release manifest). Text nested deeper than kMaxJsonDepth is refused before any value is built:
// "[[1]]" is two deep, and a list 257 deep fails with kJsonTooDeep.
Result<Json> parse_json(std::string_view text);

}  // namespace host
