#pragma once
// The JSON library's value, which holds requests, saved sets and the small parts of replies: the
// only layer that reads or builds JSON values. Everything below it sees plain texts and cells.
#include <nlohmann/json.hpp>
#include <string>

namespace rend {

// Keys keep their order, as the page and the saved set files give them.
using Json = nlohmann::ordered_json;

// The value as compact JSON text, as the library's dump() writes it (invalid UTF-8 in texts
// written as U+FFFD), appended to `out`. Deep values do not exhaust the stack.
void append_json_value(std::string& out, const Json& value);

}  // namespace rend
