// UTF-8 validation and repair, and the two encoders.
#include "core/utf8.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <vector>

#include "core/parallel.h"

namespace rend {
namespace {

// The top bit of each of eight bytes: a word ANDed with this is zero exactly when all eight are
// ASCII.
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;

// Copies through memcpy because `bytes` may have any alignment.
std::uint64_t load_word(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

}  // namespace

// ASCII runs are skipped sixteen bytes at a time.
std::size_t valid_utf8_prefix(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t pos = 0;
  while (pos < size) {
    while (pos + 16 <= size) {
      const std::uint64_t high = (load_word(bytes + pos) | load_word(bytes + pos + 8)) & kHighBits;
      if (high != 0) break;
      pos += 16;
    }
    while (pos + 8 <= size) {
      const std::uint64_t high = load_word(bytes + pos) & kHighBits;
      if (high == 0) {
        pos += 8;
        continue;
      }
      // In little-endian order the lowest set bit belongs to the first non-ASCII byte: with byte 3
      // the first, bit 31 is set and 31 / 8 skips 3 bytes. On other machines `pos` stays, and the
      // single-byte step below walks over the ASCII.
      if constexpr (std::endian::native == std::endian::little) {
        pos += static_cast<std::size_t>(std::countr_zero(high)) / 8;
      }
      break;
    }
    // The skips above can end exactly at the end of the text, where bytes[pos] must not be read.
    if (pos == size) break;
    if (bytes[pos] < 0x80) {
      ++pos;
      continue;
    }
    const Utf8Match match = match_utf8(bytes + pos, size - pos);
    // `pos` is the start of the failing sequence, which decode_utf8_lossy matches again to learn
    // how much to replace.
    if (!match.valid()) return pos;
    pos += match.length;
  }
  return size;
}

bool is_valid_utf8(std::string_view bytes) {
  // Large texts are checked in parts on every core. A part starts at a byte that is not a
  // continuation byte, so no well-formed sequence is split, and a malformed one is found in the
  // part that holds its start.
  constexpr std::size_t kPart = std::size_t{8} << 20;
  if (bytes.size() < 2 * kPart) return valid_utf8_prefix(bytes) == bytes.size();
  std::vector<std::size_t> starts = {0};
  for (std::size_t at = kPart; at < bytes.size(); at += kPart) {
    // A long run of continuation bytes can push the previous start beyond `at`; taking the larger
    // keeps the starts in order.
    std::size_t start = std::max(at, starts.back());
    while (start < bytes.size() && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) {
      ++start;
    }
    // Starts strictly increase, so no part is empty or overlaps another. When the run reaches the
    // end of the text, it stays in the part before.
    if (start < bytes.size() && start > starts.back()) starts.push_back(start);
  }
  starts.push_back(bytes.size());
  std::atomic<bool> valid{true};
  run_in_parallel(starts.size() - 1, core_count(), [&](std::size_t part) {
    const std::string_view text = bytes.substr(starts[part], starts[part + 1] - starts[part]);
    // Reading `valid` first lets parts that begin after a failure skip their scan.
    if (valid && valid_utf8_prefix(text) != text.size()) valid = false;
  });
  return valid;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  // Only a first guess: one invalid byte grows to the three bytes of U+FFFD.
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t valid = valid_utf8_prefix(bytes);
    out.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    const Utf8Match match =
        match_utf8(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.append(kReplacementUtf8);
    // At least 1, so the loop always advances. For E2 82 41 it removes two bytes, and 41 starts
    // the next round as plain ASCII.
    bytes.remove_prefix(match.invalid_length());
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point > 0x10FFFF || (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    code_point = 0xFFFD;
  }
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (code_point >> 6)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, sizeof bytes);
  } else if (code_point < 0x10000) {
    // U+20AC gives E2 82 AC: the top four bits go into the lead, then six bits into each
    // continuation byte.
    const char bytes[] = {static_cast<char>(0xE0 | (code_point >> 12)),
                          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, sizeof bytes);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | (code_point >> 18)),
                          static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)),
                          static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, sizeof bytes);
  }
}

void append_utf16(std::string& out, std::string_view bytes, bool little_endian) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  const auto unit_at = [&](std::size_t idx) -> char32_t {
    const unsigned char first = data[2 * idx];
    const unsigned char second = data[2 * idx + 1];
    return little_endian ? (first | (second << 8)) : ((first << 8) | second);
  };
  for (std::size_t idx = 0; idx < units; ++idx) {
    const char32_t unit = unit_at(idx);
    if (unit < 0x80) {
      out.push_back(static_cast<char>(unit));
    } else if (unit >= 0xD800 && unit <= 0xDBFF && idx + 1 < units && unit_at(idx + 1) >= 0xDC00 &&
               unit_at(idx + 1) <= 0xDFFF) {
      // Each half carries ten bits: D83D DE00 gives 10000 + F400 + 200 = 1F600 (hexadecimal).
      append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (unit_at(idx + 1) - 0xDC00));
      // Steps over the low surrogate, which would otherwise be read again as a lone one.
      ++idx;
    } else {
      append_utf8(out, unit);  // a lone surrogate becomes U+FFFD there
    }
  }
}

}  // namespace rend
