#pragma once
// UTF-8 and UTF-16: the one validator, decoder and encoder of the back end.
//
// Well-formed UTF-8 is what Unicode allows: no overlong forms, no surrogates, nothing above
// U+10FFFF. Where text is repaired, each maximal invalid subsequence becomes one U+FFFD
// (C3 41 gives U+FFFD A; E2 82 41 gives U+FFFD A; ED A0 80 gives three U+FFFD).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace rend {

inline constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";  // U+FFFD

// What a lead byte allows: the sequence length (0 for a byte that cannot start one) and the range
// of the second byte, which is narrower than 80..BF after E0, ED, F0 and F4.
struct Utf8LeadRule {
  std::uint8_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
};

inline constexpr std::array<Utf8LeadRule, 256> kUtf8LeadRules = [] {
  std::array<Utf8LeadRule, 256> rules{};
  for (int byte = 0x00; byte <= 0x7F; ++byte) rules[byte].length = 1;
  for (int byte = 0xC2; byte <= 0xDF; ++byte) rules[byte].length = 2;
  for (int byte = 0xE0; byte <= 0xEF; ++byte) rules[byte].length = 3;
  for (int byte = 0xF0; byte <= 0xF4; ++byte) rules[byte].length = 4;
  rules[0xE0].second_low = 0xA0;
  rules[0xED].second_high = 0x9F;
  rules[0xF0].second_low = 0x90;
  rules[0xF4].second_high = 0x8F;
  return rules;
}();

struct Utf8Match {
  std::size_t length;   // what the lead byte asks for (0: not a lead byte)
  std::size_t matched;  // how many bytes from the lead on fit that sequence
  bool valid() const { return length != 0 && matched == length; }
  // When not valid: how many bytes the one U+FFFD of a repair stands for.
  std::size_t invalid_length() const { return matched > 0 ? matched : 1; }
};

// Matches one sequence at `bytes[0]` (at least one byte available). When it is not valid,
// max(matched, 1) is the length of the maximal invalid subsequence: C3 41 gives 1 (the 41 starts
// afresh), E2 82 41 gives 2, F0 9F 98 41 gives 3, ED A0 80 gives 1 (A0 cannot follow ED).
inline Utf8Match match_utf8(const unsigned char* bytes, std::size_t available) {
  const Utf8LeadRule& rule = kUtf8LeadRules[bytes[0]];
  if (rule.length == 0) return {0, 0};
  std::size_t matched = 1;
  if (matched < rule.length && matched < available && bytes[1] >= rule.second_low &&
      bytes[1] <= rule.second_high) {
    ++matched;
    while (matched < rule.length && matched < available && (bytes[matched] & 0xC0) == 0x80) {
      ++matched;
    }
  }
  return {rule.length, matched};
}

// The length of the well-formed sequence at text[pos] (1 for ASCII), or 0 when none starts there.
inline std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
  const Utf8Match match =
      match_utf8(reinterpret_cast<const unsigned char*>(text.data()) + pos, text.size() - pos);
  return match.valid() ? match.length : 0;
}

// The code point of the well-formed sequence at text[pos] and its length; length 0 when the bytes
// there are not one.
struct DecodedUtf8 {
  char32_t code_point;
  std::size_t length;
};
inline DecodedUtf8 decode_utf8_at(std::string_view text, std::size_t pos) {
  const std::size_t length = utf8_sequence_length(text, pos);
  if (length == 0) return {0, 0};
  const auto byte = [&](std::size_t idx) { return static_cast<unsigned char>(text[pos + idx]); };
  constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code_point = byte(0) & kLeadMask[length];
  for (std::size_t idx = 1; idx < length; ++idx)
    code_point = (code_point << 6) | (byte(idx) & 0x3F);
  return {code_point, length};
}

// The text cut to at most `length` bytes, never inside a UTF-8 sequence.
inline std::string_view utf8_cut(std::string_view text, std::size_t length) {
  if (length >= text.size()) return text;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

// The length of the longest prefix of `bytes` that is well-formed UTF-8.
std::size_t valid_utf8_prefix(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);
// Each maximal invalid subsequence becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);

// Appends the code point as UTF-8; a surrogate or a value above U+10FFFF becomes U+FFFD.
void append_utf8(std::string& out, char32_t code_point);
// Appends UTF-16 code units as UTF-8: a surrogate pair is one code point, a lone surrogate becomes
// U+FFFD; an odd last byte is not a unit and is left alone.
void append_utf16(std::string& out, std::string_view bytes, bool little_endian);

}  // namespace rend
