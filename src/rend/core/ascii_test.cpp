#include "core/ascii.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace rend {
namespace {

// Every byte value: the 26 letters each way change case, nothing else does; the classes agree
// with the C library's in the "C" locale, which knows ASCII only.
TEST(AsciiCase, EveryByte) {
  const std::string_view digits = "0123456789abcdef";
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    const bool upper = value >= 'A' && value <= 'Z';
    const bool lower = value >= 'a' && value <= 'z';
    EXPECT_EQ(ascii_lower(byte), upper ? static_cast<char>(value + 32) : byte) << value;
    EXPECT_EQ(ascii_upper(byte), lower ? static_cast<char>(value - 32) : byte) << value;
    const std::size_t digit = digits.find(ascii_lower(byte));
    EXPECT_EQ(hex_digit_value(byte), digit == std::string_view::npos ? -1 : static_cast<int>(digit))
        << value;
    EXPECT_EQ(is_ascii_letter(byte), std::isalpha(value) != 0) << value;
    EXPECT_EQ(is_ascii_digit(byte), std::isdigit(value) != 0) << value;
    EXPECT_EQ(is_ascii_alphanumeric(byte), std::isalnum(value) != 0) << value;
    EXPECT_EQ(is_ascii_space(byte), std::isspace(value) != 0) << value;
    // A text of that byte alone, and at the end of a text longer than a vector register.
    EXPECT_EQ(is_ascii(std::string(1, byte)), value < 0x80) << value;
    EXPECT_EQ(is_ascii(std::string(40, 'a') + byte), value < 0x80) << value;
  }
}

TEST(AsciiCase, Comparisons) {
  struct Case {
    std::string_view text;
    std::string_view other;
    bool equal;
    bool starts_with;
  };
  const Case cases[] = {
      {"UTF-8", "utf-8", true, true},
      {"Infinity", "infinity", true, true},
      {"FILE:///a", "file://", false, true},
      {"file", "file://", false, false},
      {"", "", true, true},
      {"x.JSON", "x.json", true, true},
      {"@", "`", false, false},                // the bytes beside A and a
      {"[", "{", false, false},                // and beside Z and z
      {"\xC3\x89", "\xC3\xA9", false, false},  // É and é: not ASCII, not folded
  };
  for (const Case& c : cases) {
    EXPECT_EQ(equal_ignoring_ascii_case(c.text, c.other), c.equal) << c.text;
    EXPECT_EQ(equal_ignoring_ascii_case(c.other, c.text), c.equal) << c.text;
    EXPECT_EQ(starts_with_ignoring_ascii_case(c.text, c.other), c.starts_with) << c.text;
  }
}

}  // namespace
}  // namespace rend
