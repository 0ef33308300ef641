#include "core/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/json_text.h"
#include "core/test_bytes.h"

namespace rend {
namespace {

using testing::hex;
using testing::R;

struct Utf8Case {
  std::string_view input_hex;
  bool valid;
  std::string lossy;
};

class Utf8Test : public ::testing::TestWithParam<Utf8Case> {};

// Every repair of invalid UTF-8 follows the one rule: lossy decoding and JSON string output.
TEST_P(Utf8Test, ValidatesAndReplaces) {
  const std::string bytes = hex(GetParam().input_hex);
  EXPECT_EQ(is_valid_utf8(bytes), GetParam().valid);
  EXPECT_EQ(decode_utf8_lossy(bytes), GetParam().lossy);
  std::string json;
  append_json_string(json, bytes);
  EXPECT_EQ(json, '"' + GetParam().lossy + '"');
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Test,
    ::testing::Values(
        Utf8Case{"", true, ""}, Utf8Case{"7F", true, "\x7F"}, Utf8Case{"C2 80", true, "\u0080"},
        Utf8Case{"DF BF", true, "\u07FF"}, Utf8Case{"E0 A0 80", true, "\u0800"},
        Utf8Case{"ED 9F BF", true, "\uD7FF"}, Utf8Case{"EE 80 80", true, "\uE000"},
        Utf8Case{"EF BF BF", true, "\uFFFF"}, Utf8Case{"F0 90 80 80", true, "\U00010000"},
        Utf8Case{"F4 8F BF BF", true, "\U0010FFFF"},
        // Lone continuation bytes and bytes that never occur: one U+FFFD each.
        Utf8Case{"80", false, R("", 1, "")}, Utf8Case{"BF 80", false, R("", 2, "")},
        Utf8Case{"C0 80", false, R("", 2, "")}, Utf8Case{"C1 BF", false, R("", 2, "")},
        Utf8Case{"F5 80 80 80", false, R("", 4, "")}, Utf8Case{"FF FE", false, R("", 2, "")},
        // Overlong forms, surrogates and code points above U+10FFFF: the second byte is outside
        // the lead's range, so each byte is its own subsequence.
        Utf8Case{"E0 80 AF", false, R("", 3, "")}, Utf8Case{"ED A0 80", false, R("", 3, "")},
        Utf8Case{"F0 80 80 AF", false, R("", 4, "")}, Utf8Case{"F4 90 80 80", false, R("", 4, "")},
        // Truncated sequences: the valid start is one subsequence.
        Utf8Case{"C3", false, R("", 1, "")}, Utf8Case{"E2 82", false, R("", 1, "")},
        Utf8Case{"F0 9F 98", false, R("", 1, "")}, Utf8Case{"C3 41", false, R("", 1, "A")},
        Utf8Case{"E2 82 41", false, R("", 1, "A")}, Utf8Case{"F0 9F 98 41", false, R("", 1, "A")},
        Utf8Case{"E2 82 E2 82 AC", false, R("", 1, "\u20AC")},
        // The example of the Unicode standard (U+FFFD substitution of maximal subparts).
        Utf8Case{"61 F1 80 80 E1 80 C2 62 80 63 80 BF 64", false,
                 R("a", 3, "b") + R("", 1, "c") + R("", 2, "d")},
        // Invalid bytes at the edges of the sixteen- and eight-byte ASCII steps.
        Utf8Case{"41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 80", false,
                 R("AAAAAAAAAAAAAAA", 1, "")},
        Utf8Case{"41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 C3 A9 80",
                 false, R("AAAAAAAAAAAAAAAAAAAAAAA\u00E9", 1, "")},
        Utf8Case{"41 41 41 41 41 41 41 E2 82 AC 41 41 41 41 41 41 41 41", true,
                 "AAAAAAA\u20ACAAAAAAAA"}));

// Large texts are checked in parts: sequences across the cut points, and faults right at them.
TEST(IsValidUtf8, LargeTextsCheckedInParts) {
  constexpr std::size_t kCut = std::size_t{8} << 20;
  struct Case {
    std::string_view bytes;  // written just before the cut, running over it
    bool valid;
  };
  const Case cases[] = {
      {"\xE2\x82\xAC", true},           // a three-byte sequence over the cut
      {"\xF0\x9F\x98\x80", true},       // four bytes
      {"\xE2\x82", false},              // cut short
      {"\x80", false},                  // a continuation byte at the cut
      {"\xC3\xA9\xA9\xA9\xA9", false},  // continuation bytes running past the cut
  };
  for (const Case& item : cases) {
    for (std::size_t before = 0; before <= item.bytes.size(); ++before) {
      std::string text(3 * kCut + 5, 'a');
      text.replace(kCut - before, item.bytes.size(), item.bytes);
      EXPECT_EQ(is_valid_utf8(text), item.valid) << before;
    }
  }
  std::string text(3 * kCut, 'a');
  text.back() = '\xC3';
  EXPECT_FALSE(is_valid_utf8(text));
}

}  // namespace
}  // namespace rend
