#include "json.h"

#include <algorithm>

namespace host {
namespace {

// The deepest nesting of lists and objects in `text`, looking past brackets inside strings; stops
// counting once `limit` is passed. Malformed text is left for the parser to refuse.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  for (std::size_t at = 0; at < text.size() && deepest <= limit; ++at) {
    char c = text[at];
    if (in_string) {
      if (c == '\\') {
        ++at;  // the escaped character, a quote among them
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

Result<Json> parse_json(std::string_view text) {
  if (nesting_depth(text, kMaxJsonDepth) > kMaxJsonDepth) return fail(std::string(kJsonTooDeep));
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return fail(std::string(kJsonInvalid));
  return value;
}

}  // namespace host
