// Byte-order marks and the decoders behind detect_and_decode_text.
//
// Every decoder here follows the WHATWG Encoding Standard: malformed input never fails, it becomes
// U+FFFD (UTF-8: one per maximal invalid subsequence; UTF-16: one per lone surrogate and one for
// a dangling last byte), and windows-1251 maps every byte to exactly one character.
#include "core/encoding.h"

#include <array>
#include <cstdint>
#include <optional>

#include "core/file_io.h"
#include "core/utf8.h"

namespace rend {
namespace {

// `bytes` as UTF-8, taking the bytes themselves (no copy) when they are already valid.
std::string take_utf8(std::string bytes, std::size_t skip) {
  const std::string_view rest = std::string_view(bytes).substr(skip);
  if (!is_valid_utf8(rest)) return decode_utf8_lossy(rest);
  bytes.erase(0, skip);
  return bytes;
}

// --- byte-order marks --------------------------------------------------------------------------

enum class MarkedEncoding : std::uint8_t { kUtf8, kUtf16Le, kUtf16Be };

struct ByteOrderMark {
  MarkedEncoding encoding;
  std::size_t length;
};

// EF BB BF first (only when three bytes are there), then FF FE and FE FF.
std::optional<ByteOrderMark> find_byte_order_mark(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return ByteOrderMark{MarkedEncoding::kUtf8, 3};
  if (bytes.starts_with("\xFF\xFE")) return ByteOrderMark{MarkedEncoding::kUtf16Le, 2};
  if (bytes.starts_with("\xFE\xFF")) return ByteOrderMark{MarkedEncoding::kUtf16Be, 2};
  return std::nullopt;
}

// --- windows-1251 ------------------------------------------------------------------------------

// The WHATWG index for the bytes 80..FF (00..7F are ASCII). 98 is unassigned in the code page;
// WHATWG maps it to U+0098.
constexpr std::array<char16_t, 128> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,  // C0: А..я follow in order
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,  //
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,  //
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,  //
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,  //
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,  //
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,  //
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,  //
};

}  // namespace

std::string decode_utf16(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  append_utf16(out, bytes, little_endian);
  // A dangling last byte is one more U+FFFD, unless the unit before it is a high surrogate left
  // open, whose U+FFFD stands for both.
  if (bytes.size() % 2 != 0) {
    bool open_high = false;
    if (bytes.size() >= 3) {
      const std::size_t last = bytes.size() - 3;  // the last whole unit
      const auto high = static_cast<unsigned char>(bytes[little_endian ? last + 1 : last]);
      open_high = high >= 0xD8 && high <= 0xDB;
    }
    if (!open_high) out.append(kReplacementUtf8);
  }
  return out;
}

std::string decode_windows_1251(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  std::size_t run_start = 0;
  for (std::size_t pos = 0; pos < bytes.size(); ++pos) {
    const auto byte = static_cast<unsigned char>(bytes[pos]);
    if (byte < 0x80) continue;
    out.append(bytes.substr(run_start, pos - run_start));
    append_utf8(out, kWindows1251High[byte - 0x80]);
    run_start = pos + 1;
  }
  out.append(bytes.substr(run_start));
  return out;
}

std::string decode_text_bytes(std::string bytes) {
  const std::optional<ByteOrderMark> mark = find_byte_order_mark(bytes);
  if (!mark) {
    // No mark: valid UTF-8 is taken as it is, anything else is read as windows-1251.
    if (is_valid_utf8(bytes)) return bytes;
    return decode_windows_1251(bytes);
  }
  // The UTF-8 mark: the rest is UTF-8 with replacements; a second mark stays as U+FEFF.
  if (mark->encoding == MarkedEncoding::kUtf8) return take_utf8(std::move(bytes), mark->length);
  // A UTF-16 mark: a mark right after it decides instead of it. FF FE EF BB BF 61 is "a";
  // FF FE FE FF 00 61 is "a" as well.
  const std::string_view rest = std::string_view(bytes).substr(mark->length);
  const ByteOrderMark chosen =
      find_byte_order_mark(rest).value_or(ByteOrderMark{mark->encoding, 0});
  if (chosen.encoding == MarkedEncoding::kUtf8) {
    return take_utf8(std::move(bytes), mark->length + chosen.length);
  }
  return decode_utf16(rest.substr(chosen.length), chosen.encoding == MarkedEncoding::kUtf16Le);
}

Result<std::string> detect_and_decode_text(const std::filesystem::path& path) {
  Result<std::string> bytes = read_whole_file(path);
  if (!bytes) return bytes;
  return decode_text_bytes(std::move(*bytes));
}

}  // namespace rend
