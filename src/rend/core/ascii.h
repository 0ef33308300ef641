#pragma once
// ASCII character classes and letter case, for the names and keywords that compare without regard
// to case (extensions, schemes, XML names, function names), digits and white space. Bytes outside
// ASCII, UTF-8 included, belong to no class and keep their case; Unicode rules (white space, case
// mapping) are in core/cell_text.h.
#include <cstddef>
#include <string_view>

namespace rend {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alphanumeric(char c) { return is_ascii_letter(c) || is_ascii_digit(c); }
// Space, TAB, LF, VT, FF and CR.
constexpr bool is_ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
// True when every byte is ASCII.
inline bool is_ascii(std::string_view text) {
  unsigned char bits = 0;  // no early exit: the loop vectorises
  for (char c : text) bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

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
