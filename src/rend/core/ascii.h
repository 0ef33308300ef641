#pragma once
// ASCII letter case, for the names and keywords that compare without regard to case (extensions,
// schemes, XML names, function names), and hexadecimal digits. Every other byte, UTF-8 included,
// is left as it is; Unicode case mapping is append_lower's (core/table.h).
#include <cstddef>
#include <string_view>

namespace rend {

// Only A-Z and a-z change. Branch-free, so that loops over whole texts vectorise.
constexpr char ascii_lower(char c) {
  return static_cast<char>(c + (static_cast<unsigned char>(c - 'A') < 26 ? 'a' - 'A' : 0));
}
constexpr char ascii_upper(char c) {
  return static_cast<char>(c - (static_cast<unsigned char>(c - 'a') < 26 ? 'a' - 'A' : 0));
}
// Whether the texts are equal once their ASCII letters are lower-cased.
constexpr bool equal_ignoring_ascii_case(std::string_view left, std::string_view right) {
  if (left.size() != right.size()) return false;
  for (std::size_t idx = 0; idx < left.size(); ++idx) {
    if (ascii_lower(left[idx]) != ascii_lower(right[idx])) return false;
  }
  return true;
}
constexpr bool starts_with_ignoring_ascii_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         equal_ignoring_ascii_case(text.substr(0, prefix.size()), prefix);
}

// The value of a hexadecimal digit of either case, or -1 for any other byte.
constexpr int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace rend
