#pragma once
// Little-endian reading over untrusted bytes for the binary workbook readers. Reading past the
// end never touches memory outside the span: it yields zeros and marks the reader failed, so a
// record parser can read all its fields and check `ok()` once.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "workbook/reader.h"

namespace rend {

class ByteReader {
 public:
  explicit ByteReader(std::string_view data) : data_(data) {}

  bool ok() const { return ok_; }
  std::size_t left() const { return data_.size() - pos_; }
  std::size_t position() const { return pos_; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(unsigned_le(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(unsigned_le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(unsigned_le(4)); }
  std::uint64_t u64() { return unsigned_le(8); }
  double f64() { return std::bit_cast<double>(u64()); }
  std::string_view bytes(std::size_t count) {
    if (!ok_ || count > left()) {
      ok_ = false;
      return {};
    }
    const std::string_view out = data_.substr(pos_, count);
    pos_ += count;
    return out;
  }
  void skip(std::size_t count) { bytes(count); }

 private:
  std::uint64_t unsigned_le(std::size_t count) {
    const std::string_view raw = bytes(count);
    std::uint64_t value = 0;
    for (std::size_t idx = raw.size(); idx > 0; --idx) {
      value = (value << 8) | static_cast<unsigned char>(raw[idx - 1]);
    }
    return value;
  }

  std::string_view data_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// An RK number (a compressed number of the binary formats): a 30-bit integer or the top 30 bits
// of a double, optionally divided by 100. Integers that stay whole are integer cells.
inline WorkbookCell rk_cell(std::uint32_t rk, bool date_format) {
  const bool divided = (rk & 1) != 0;
  if ((rk & 2) != 0) {
    const std::int64_t whole = static_cast<std::int32_t>(rk) >> 2;
    if (!divided) return integer_cell(whole, date_format);
    return number_cell(static_cast<double>(whole) / 100.0, date_format);
  }
  double value = std::bit_cast<double>(static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32);
  if (divided) value /= 100.0;
  return number_cell(value, date_format);
}

}  // namespace rend
