#pragma once
// Byte strings for the text tests: bytes written as hexadecimal pairs, and texts with replacement
// characters.
#include <string>
#include <string_view>

namespace rend::testing {

// "EF BB BF 61" -> the four bytes.
inline std::string hex(std::string_view text) {
  std::string bytes;
  for (std::size_t pos = 0; pos < text.size();) {
    if (text[pos] == ' ') {
      ++pos;
      continue;
    }
    bytes.push_back(static_cast<char>(std::stoi(std::string(text.substr(pos, 2)), nullptr, 16)));
    pos += 2;
  }
  return bytes;
}

inline constexpr std::string_view kFffd = "\uFFFD";

// `before`, `replacements` times U+FFFD, then `after`.
inline std::string R(std::string_view before, int replacements, std::string_view after) {
  std::string out(before);
  for (int count = 0; count < replacements; ++count) out.append(kFffd);
  out.append(after);
  return out;
}

}  // namespace rend::testing
