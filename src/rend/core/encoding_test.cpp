#include "core/encoding.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "core/test_bytes.h"
#include "core/utf8.h"

namespace rend {
namespace {

using testing::hex;
using testing::kFffd;
using testing::R;

struct DecodeCase {
  std::string_view name;
  std::string_view input_hex;
  std::string expected;  // UTF-8
};

void PrintTo(const DecodeCase& test_case, std::ostream* os) { *os << test_case.name; }

// --- the whole decision: marks, inner marks, fallback -----------------------------------------

class DecodeTextBytesTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTextBytesTest, Decodes) {
  EXPECT_EQ(decode_text_bytes(hex(GetParam().input_hex)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, DecodeTextBytesTest,
    ::testing::Values(
        DecodeCase{"empty", "", ""}, DecodeCase{"plain ascii", "61 2C 62 0A", "a,b\n"},
        DecodeCase{"valid utf8 kept", "D0 B0 E2 82 AC F0 9F 98 80", "\u0430\u20AC\U0001F600"},
        DecodeCase{"nul bytes are text", "61 00 62", std::string("a\0b", 3)},
        // utf-8-sig: the mark goes, malformed bytes become U+FFFD, a second mark stays.
        DecodeCase{"utf8 mark dropped", "EF BB BF 61 2C 62", "a,b"},
        DecodeCase{"utf8 mark only", "EF BB BF", ""},
        DecodeCase{"utf8 mark then invalid", "EF BB BF 61 C0 62", "a" + std::string(kFffd) + "b"},
        DecodeCase{"utf8 mark then 1251 bytes", "EF BB BF CF F0", std::string(kFffd) + "\uFFFD"},
        DecodeCase{"second utf8 mark kept", "EF BB BF EF BB BF 61", "\uFEFFa"},
        DecodeCase{"utf8 mark then utf16 mark", "EF BB BF FF FE", "\uFFFD\uFFFD"},
        DecodeCase{"short utf8 mark is not one", "EF BB", "\u043F\u00BB"},
        // utf-16: byte order from the mark, or from a mark right after it.
        DecodeCase{"utf16le", "FF FE 61 00 2C 00 30 04", "a,\u0430"},
        DecodeCase{"utf16be", "FE FF 00 61 00 2C 04 30", "a,\u0430"},
        DecodeCase{"utf16 mark only", "FF FE", ""},
        DecodeCase{"utf16le odd byte", "FF FE 61 00 62", "a\uFFFD"},
        DecodeCase{"utf16le then utf8 mark", "FF FE EF BB BF 61 C3 A9", "a\u00E9"},
        DecodeCase{"utf16be then utf8 mark", "FE FF EF BB BF 61", "a"},
        DecodeCase{"utf16le then utf8 mark, invalid", "FF FE EF BB BF 61 FF", "a\uFFFD"},
        DecodeCase{"utf16le then utf16be mark", "FF FE FE FF 00 61", "a"},
        DecodeCase{"utf16be then utf16le mark", "FE FF FF FE 61 00", "a"},
        DecodeCase{"utf16le then its own mark again", "FF FE FF FE 61 00", "a"},
        // Only two bytes after FF FE: too short for an inner UTF-8 mark, so they are one unit.
        DecodeCase{"inner utf8 mark needs three bytes", "FF FE EF BB", "\uBBEF"},
        DecodeCase{"utf16le surrogate pair", "FF FE 3D D8 00 DE", "\U0001F600"},
        // No mark and not UTF-8: windows-1251, one character per byte.
        DecodeCase{"1251 fallback", "CF F0 E8 E2 E5 F2 2C 31",
                   "\u041F\u0440\u0438\u0432\u0435\u0442,1"},
        DecodeCase{"1251 for one stray byte", "61 80", "a\u0402"},
        DecodeCase{"utf16 without mark read as utf8", "61 00 62 00", std::string("a\0b\0", 4)},
        DecodeCase{"utf16 without mark, not utf8", "E9 00 61 00",
                   "\u0439" + std::string("\0a\0", 3)}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) {
      std::string name;
      for (char c : info.param.name)
        name.push_back(std::isalnum(static_cast<unsigned char>(c)) ? c : '_');
      return name;
    });

// Valid UTF-8 (with or without a mark) is handed back in the caller's own buffer: a large file is
// never copied.
TEST(DecodeTextBytes, ValidUtf8KeepsTheBuffer) {
  for (std::string prefix : {std::string(), hex("EF BB BF")}) {
    std::string bytes = prefix + std::string(1 << 20, 'x') + "\u0430";
    const char* buffer = bytes.data();
    const std::string text = decode_text_bytes(std::move(bytes));
    EXPECT_EQ(text.data(), buffer);
    EXPECT_EQ(text.size(), (1u << 20) + 2);
  }
}

// --- UTF-16 ------------------------------------------------------------------------------------

struct Utf16Case {
  std::string_view little_endian_hex;
  std::string expected;
};

class Utf16Test : public ::testing::TestWithParam<Utf16Case> {};

// Each case runs in both byte orders (the big-endian input is the little-endian one with every
// pair of bytes swapped; a dangling last byte stays last).
TEST_P(Utf16Test, DecodesBothByteOrders) {
  const std::string little = hex(GetParam().little_endian_hex);
  std::string big = little;
  for (std::size_t pos = 0; pos + 1 < big.size(); pos += 2) std::swap(big[pos], big[pos + 1]);
  EXPECT_EQ(decode_utf16(little, true), GetParam().expected);
  EXPECT_EQ(decode_utf16(big, false), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Units, Utf16Test,
    ::testing::Values(Utf16Case{"", ""},
                      Utf16Case{"61 00 E9 00 30 04 AC 20", "a\u00E9\u0430\u20AC"},
                      Utf16Case{"FF FE", "\uFEFF"}, Utf16Case{"00 00", std::string(1, '\0')},
                      Utf16Case{"3D D8 00 DE", "\U0001F600"},
                      Utf16Case{"FF DB FF DF", "\U0010FFFF"},
                      // Lone surrogates: one U+FFFD each; what follows a lone high one is read
                      // afresh.
                      Utf16Case{"3D D8", R("", 1, "")}, Utf16Case{"00 DE", R("", 1, "")},
                      Utf16Case{"3D D8 61 00", R("", 1, "a")},
                      Utf16Case{"3D D8 3D D8 00 DE", R("", 1, "\U0001F600")},
                      Utf16Case{"00 DE 3D D8", R("", 2, "")},
                      // A dangling last byte: one U+FFFD at the end, also after an open high
                      // surrogate (one for both, as the WHATWG decoder does).
                      Utf16Case{"61", R("", 1, "")}, Utf16Case{"61 00 62", R("a", 1, "")},
                      Utf16Case{"3D D8 62", R("", 1, "")}));

// --- windows-1251 ------------------------------------------------------------------------------

TEST(DecodeWindows1251, MapsEveryByteToOneCharacter) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"00 41 7F", std::string_view("\0A\x7F", 3)},
      {"80 81 82 83", "\u0402\u0403\u201A\u0453"},
      {"88 8A 8F", "\u20AC\u0409\u040F"},
      {"98", "\u0098"},  // unassigned in the code page; WHATWG maps it to U+0098
      {"99 A0 A5 A8 AD B4 B9 BF", "\u2122\u00A0\u0490\u0401\u00AD\u0491\u2116\u0457"},
      {"C0 DF E0 FF", "\u0410\u042F\u0430\u044F"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(decode_windows_1251(hex(input)), expected) << input;
  }
  std::string all;
  for (int byte = 0x80; byte <= 0xFF; ++byte) all.push_back(static_cast<char>(byte));
  const std::string decoded = decode_windows_1251(all);
  EXPECT_TRUE(is_valid_utf8(decoded));
  EXPECT_EQ(decode_utf8_lossy(decoded), decoded);
}

// --- files -------------------------------------------------------------------------------------

class DetectAndDecodeTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("encoding_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path write(const std::string& name, const std::string& bytes) {
    const std::filesystem::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::filesystem::path dir_;
};

TEST_F(DetectAndDecodeTextTest, ReadsAndDecodesTheWholeFile) {
  EXPECT_EQ(detect_and_decode_text(write("empty.csv", "")).value(), "");
  EXPECT_EQ(detect_and_decode_text(write("one.csv", "a")).value(), "a");
  EXPECT_EQ(detect_and_decode_text(write("sig.csv", hex("EF BB BF 61 2C 62 0A"))).value(), "a,b\n");
  EXPECT_EQ(detect_and_decode_text(write("le.csv", hex("FF FE 61 00 0A 00 62"))).value(),
            "a\n\uFFFD");
  EXPECT_EQ(detect_and_decode_text(write("cp.csv", hex("E8 EC FF"))).value(), "\u0438\u043C\u044F");
  // Larger than any first guess of a buffer, and not a multiple of it.
  std::string large(5 * 1024 * 1024 + 7, 'x');
  EXPECT_EQ(detect_and_decode_text(write("large.csv", large)).value(), large);
  // Large enough to be read in parts: every byte must land in its place.
  std::string parts(41 * 1024 * 1024 + 13, ' ');
  for (std::size_t idx = 0; idx < parts.size(); ++idx) {
    parts[idx] = static_cast<char>('a' + (idx * 7 + idx / 4093) % 26);
  }
  EXPECT_TRUE(detect_and_decode_text(write("parts.csv", parts)).value() == parts);
}

TEST_F(DetectAndDecodeTextTest, ReadsFilesOfUnknownSize) {
  // /proc files report a size of zero; the reader must not stop there.
  const Result<std::string> text = detect_and_decode_text("/proc/self/status");
  ASSERT_TRUE(text.has_value());
  EXPECT_NE(text->find("Name:"), std::string::npos);
}

TEST_F(DetectAndDecodeTextTest, FailsWithTheSystemMessage) {
  const std::pair<std::filesystem::path, std::string_view> cases[] = {
      {dir_ / "missing.csv", "No such file or directory"},
      {dir_, "Is a directory"},
      {dir_ / "missing" / "a.csv", "No such file or directory"},
  };
  for (const auto& [path, message] : cases) {
    const Result<std::string> text = detect_and_decode_text(path);
    ASSERT_FALSE(text.has_value()) << path;
    EXPECT_EQ(text.error().message, message) << path;
  }
}

}  // namespace
}  // namespace rend
