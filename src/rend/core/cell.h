#pragma once
// One cell of a table: a 16-byte tagged value (null, boolean, unsigned, signed, float or text).
// A text cell points into storage that its column keeps alive (core/column.h).
#include <bit>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace rend {

enum class CellKind : std::uint8_t { kNull, kBool, kUint, kInt, kFloat, kText };

// One cell: 16 bytes. A text cell does not own what it points to; the Column that holds the cell
// keeps it alive.
class CellValue {
 public:
  constexpr CellValue() = default;
  static CellValue null() { return {}; }
  static CellValue boolean(bool value) { return from_parts(value ? 1 : 0, 0, CellKind::kBool); }
  static CellValue uint(std::uint64_t value) { return from_parts(value, 0, CellKind::kUint); }
  static CellValue sint(std::int64_t value) {
    return from_parts(static_cast<std::uint64_t>(value), 0, CellKind::kInt);
  }
  // A float cell is always finite: a value that is not becomes null.
  static CellValue real(double value) {
    if (!std::isfinite(value)) return {};
    return from_parts(std::bit_cast<std::uint64_t>(value), 0, CellKind::kFloat);
  }
  // The text must outlive the cell (see Column::owners). Texts longer than 4 GiB are cut.
  static CellValue text_ref(std::string_view text) {
    return from_parts(
        reinterpret_cast<std::uintptr_t>(text.data()),
        static_cast<std::uint32_t>(text.size() > 0xffffffffu ? 0xffffffffu : text.size()),
        CellKind::kText);
  }

  CellKind kind() const { return static_cast<CellKind>(static_cast<std::uint8_t>(meta_ >> 32)); }
  bool is_null() const { return kind() == CellKind::kNull; }
  bool is_bool() const { return kind() == CellKind::kBool; }
  bool is_text() const { return kind() == CellKind::kText; }
  bool is_number() const {
    const CellKind cell_kind = kind();
    return cell_kind == CellKind::kUint || cell_kind == CellKind::kInt ||
           cell_kind == CellKind::kFloat;
  }
  bool as_bool() const { return payload_ != 0; }
  std::uint64_t as_uint() const { return payload_; }
  std::int64_t as_int() const { return static_cast<std::int64_t>(payload_); }
  double as_float() const { return std::bit_cast<double>(payload_); }
  // Any number as a double (integers convert with the usual rounding).
  double number() const;
  std::string_view as_text() const {
    return {reinterpret_cast<const char*>(payload_), static_cast<std::uint32_t>(meta_)};
  }

 private:
  // Two whole words, so that a cell is made in two registers and copied with two moves. (Made
  // member by member in memory, a cell was then read back as one 16-byte value before the
  // smaller writes had landed, and every such copy stalled.)
  static CellValue from_parts(std::uint64_t payload, std::uint32_t len, CellKind kind) {
    CellValue cell;
    cell.payload_ = payload;
    cell.meta_ = len | std::uint64_t{static_cast<std::uint8_t>(kind)} << 32;
    return cell;
  }
  std::uint64_t payload_ = 0;  // the number's bits, or the text's address
  std::uint64_t meta_ = 0;     // the text's length in the low 32 bits, the kind in the next 8
};
static_assert(sizeof(CellValue) == 16);

}  // namespace rend
