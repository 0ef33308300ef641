/*
 * Decodes in a single pass without rereading its output, so "%2520" gives "%20".
 */
#include "percent.h"

#include "rend/core/ascii.h"

namespace host {

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    if (text[idx] != '%') {
      out += text[idx];
      continue;
    }
    // An escape needs three bytes: in "a%2" only two remain at idx 1, so decoding fails before
    // reading past the end.
    if (text.size() - idx < 3) return std::nullopt;
    const int high = rend::hex_digit_value(text[idx + 1]);
    const int low = rend::hex_digit_value(text[idx + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    idx += 2;
  }
  return out;
}

}  // namespace host
