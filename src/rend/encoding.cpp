// Byte-order marks, UTF-8 validation and the three decoders behind detect_and_decode_text.
//
// Every decoder here follows the WHATWG Encoding Standard: malformed input never fails, it becomes
// U+FFFD (UTF-8: one per maximal invalid subsequence; UTF-16: one per lone surrogate and one for
// a dangling last byte), and windows-1251 maps every byte to exactly one character.
#include "encoding.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <system_error>

#include "parallel.h"

namespace rend {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
// First read of a file whose size the system does not tell (pipes, /proc files).
constexpr std::size_t kUnknownSizeChunk = 64 * 1024;
// Buffers from this size on are prepared for reading (see prepare_read_buffer).
constexpr std::size_t kLargeBuffer = 4u << 20;
constexpr std::uintptr_t kHugePage = 2u << 20;
constexpr std::size_t kPage = 4096;

// --- UTF-8 -------------------------------------------------------------------------------------

// What a lead byte allows: the sequence length (0 for a byte that cannot start one) and the range
// of the second byte, which is narrower than 80..BF after E0, ED, F0 and F4 (no overlong forms,
// no surrogates, nothing above U+10FFFF).
struct LeadRule {
  std::uint8_t length = 0;
  std::uint8_t second_low = 0x80;
  std::uint8_t second_high = 0xBF;
};

constexpr std::array<LeadRule, 256> kLeadRules = [] {
  std::array<LeadRule, 256> rules{};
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

struct SequenceMatch {
  std::size_t length;   // what the lead byte asks for (0: not a lead byte)
  std::size_t matched;  // how many bytes from the lead on fit that sequence
  bool valid() const { return length != 0 && matched == length; }
};

// Matches one sequence at `bytes[0]` (at least one byte available). When it is not valid,
// max(matched, 1) is the length of the maximal invalid subsequence: C3 41 gives 1 (the 41 starts
// afresh), E2 82 41 gives 2, F0 9F 98 41 gives 3, ED A0 80 gives 1 (A0 cannot follow ED).
SequenceMatch match_sequence(const unsigned char* bytes, std::size_t available) {
  const LeadRule& rule = kLeadRules[bytes[0]];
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

std::uint64_t load_word(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The length of the longest prefix of `bytes` that is well-formed UTF-8. ASCII runs are skipped
// sixteen bytes at a time.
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
      if constexpr (std::endian::native == std::endian::little) {
        pos += static_cast<std::size_t>(std::countr_zero(high)) / 8;
      }
      break;
    }
    if (pos == size) break;
    if (bytes[pos] < 0x80) {
      ++pos;
      continue;
    }
    const SequenceMatch match = match_sequence(bytes + pos, size - pos);
    if (!match.valid()) return pos;
    pos += match.length;
  }
  return size;
}

void append_code_point(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (code_point >> 6)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    out.append(bytes, sizeof bytes);
  } else if (code_point < 0x10000) {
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

// --- reading files -----------------------------------------------------------------------------

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

Error system_error_message(int error_number) {
  return Error{std::system_category().message(error_number)};
}

// A page fault taken inside read() is slow on virtual machines (tens of microseconds for each
// 4 KiB page: about a second for a 100 MB file). So a large buffer asks for transparent huge pages
// and is faulted in here, from user space, before the read fills it (a few milliseconds).
void prepare_read_buffer(char* data, std::size_t size) {
  if (size < kLargeBuffer) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t aligned_begin = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t aligned_end = (begin + size) & ~(kHugePage - 1);
  if (aligned_end > aligned_begin) {
    ::madvise(reinterpret_cast<void*>(aligned_begin), aligned_end - aligned_begin, MADV_HUGEPAGE);
  }
  for (std::size_t offset = 0; offset < size; offset += kPage) data[offset] = 0;
}

// Reads bytes [0, size) of a large file into `data` in parts on every core (each thread faults in
// and fills its own part). Returns false when a part could not be read whole (the file shrank or
// failed): the caller then reads the file from the start as usual.
bool read_in_parts(int file, char* data, std::size_t size) {
  constexpr std::size_t kPart = std::size_t{8} << 20;
  std::atomic<bool> whole{true};
  run_in_parallel((size + kPart - 1) / kPart, core_count(), [&](std::size_t part) {
    const std::size_t from = part * kPart;
    const std::size_t to = std::min(size, from + kPart);
    prepare_read_buffer(data + from, to - from);
    for (std::size_t at = from; at < to && whole;) {
      const ssize_t got = ::pread(file, data + at, to - at, static_cast<off_t>(at));
      if (got > 0) {
        at += static_cast<std::size_t>(got);
      } else if (got == 0 || errno != EINTR) {
        whole = false;
      }
    }
  });
  return whole;
}

}  // namespace

// The buffer is sized from the file's size (plus one byte, so that the end shows without a second
// allocation) and grows only for files that grow while being read.
Result<std::string> read_whole_file(const std::filesystem::path& path, std::size_t max_size) {
  // Without O_NONBLOCK, opening a FIFO would wait for a writer; the type is checked right after.
  const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (file.get() < 0) return std::unexpected(system_error_message(errno));
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return std::unexpected(system_error_message(errno));
  if (S_ISDIR(info.st_mode)) return std::unexpected(system_error_message(EISDIR));
  if (!S_ISREG(info.st_mode)) return fail(std::string(kNotRegularFile));
  if (static_cast<std::uintmax_t>(info.st_size) > max_size) {
    return std::unexpected(system_error_message(EFBIG));
  }
  std::size_t capacity = kUnknownSizeChunk;
  if (info.st_size > 0) capacity = static_cast<std::size_t>(info.st_size) + 1;
  std::string bytes;
  std::size_t filled = 0;
  int read_error = 0;
  bool at_end = false;
  while (!at_end && read_error == 0 && filled <= max_size) {
    bytes.resize_and_overwrite(capacity, [&](char* data, std::size_t size) {
      // The size the file had is read in parts; reading on from there shows whether it grew.
      constexpr std::size_t kReadInParts = std::size_t{32} << 20;
      if (filled == 0 && size > kReadInParts && read_in_parts(file.get(), data, size - 1) &&
          ::lseek(file.get(), static_cast<off_t>(size - 1), SEEK_SET) >= 0) {
        filled = size - 1;
      }
      prepare_read_buffer(data + filled, size - filled);
      while (filled < size) {
        const ssize_t got = ::read(file.get(), data + filled, size - filled);
        if (got > 0) {
          filled += static_cast<std::size_t>(got);
        } else if (got == 0) {
          at_end = true;
          break;
        } else if (errno != EINTR) {
          read_error = errno;
          break;
        }
      }
      return filled;
    });
    capacity *= 2;
  }
  if (read_error != 0) return std::unexpected(system_error_message(read_error));
  if (bytes.size() > max_size) return std::unexpected(system_error_message(EFBIG));
  return bytes;
}

bool is_valid_utf8(std::string_view bytes) {
  // Large texts are checked in parts on every core. A part starts at a byte that is not a
  // continuation byte, so no well-formed sequence is split, and a malformed one is found in the
  // part that holds its start.
  constexpr std::size_t kPart = std::size_t{8} << 20;
  if (bytes.size() < 2 * kPart) return valid_utf8_prefix(bytes) == bytes.size();
  std::vector<std::size_t> starts = {0};
  for (std::size_t at = kPart; at < bytes.size(); at += kPart) {
    std::size_t start = std::max(at, starts.back());
    while (start < bytes.size() && (static_cast<unsigned char>(bytes[start]) & 0xC0) == 0x80) {
      ++start;
    }
    if (start < bytes.size() && start > starts.back()) starts.push_back(start);
  }
  starts.push_back(bytes.size());
  std::atomic<bool> valid{true};
  run_in_parallel(starts.size() - 1, core_count(), [&](std::size_t part) {
    const std::string_view text = bytes.substr(starts[part], starts[part + 1] - starts[part]);
    if (valid && valid_utf8_prefix(text) != text.size()) valid = false;
  });
  return valid;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t valid = valid_utf8_prefix(bytes);
    out.append(bytes.substr(0, valid));
    bytes.remove_prefix(valid);
    if (bytes.empty()) break;
    const SequenceMatch match =
        match_sequence(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    out.append(kReplacement);
    bytes.remove_prefix(match.matched > 0 ? match.matched : 1);
  }
  return out;
}

std::string decode_utf16(std::string_view bytes, bool little_endian) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t units = bytes.size() / 2;
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  char32_t lead = 0;  // a high surrogate waiting for its low half
  for (std::size_t unit_idx = 0; unit_idx < units; ++unit_idx) {
    const unsigned char first = data[2 * unit_idx];
    const unsigned char second = data[2 * unit_idx + 1];
    const char32_t unit = little_endian ? (first | (second << 8)) : ((first << 8) | second);
    if (lead != 0) {
      if (unit >= 0xDC00 && unit <= 0xDFFF) {
        append_code_point(out, 0x10000 + ((lead - 0xD800) << 10) + (unit - 0xDC00));
        lead = 0;
        continue;
      }
      // The high surrogate stands alone; this unit is read afresh.
      out.append(kReplacement);
      lead = 0;
    }
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      lead = unit;
    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
      out.append(kReplacement);
    } else {
      append_code_point(out, unit);
    }
  }
  // A high surrogate left open at the end, a dangling last byte, or both: one U+FFFD.
  if (lead != 0 || bytes.size() % 2 != 0) out.append(kReplacement);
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
    append_code_point(out, kWindows1251High[byte - 0x80]);
    run_start = pos + 1;
  }
  out.append(bytes.substr(run_start));
  return out;
}

std::string decode_text_bytes(std::string bytes) {
  const std::optional<ByteOrderMark> mark = find_byte_order_mark(bytes);
  if (!mark) {
    // Labelled "utf-8": valid UTF-8 is taken as it is, anything else is windows-1251. (The mark
    // test that precedes windows-1251 decoding finds nothing here: a mark would have set the
    // label.)
    if (is_valid_utf8(bytes)) return bytes;
    return decode_windows_1251(bytes);
  }
  // Labelled "utf-8-sig": the rest is UTF-8 with replacements; a second mark stays as U+FEFF.
  if (mark->encoding == MarkedEncoding::kUtf8) return take_utf8(std::move(bytes), mark->length);
  // Labelled "utf-16": a mark right after the first one decides instead of it. FF FE EF BB BF 61
  // is "a"; FF FE FE FF 00 61 is "a" as well.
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
