/*
 * Builds cells through each CellValue factory and checks the kind, the conversion to double and
 * the typed accessors, including that number() gives 0.0 for cells that are not numbers.
 */
#include "core/cell.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace rend {
namespace {

TEST(CellValue, KindsAndNumbers) {
  struct Case {
    CellValue cell;
    CellKind kind;
    double number;
  };
  const Case cases[] = {
      {CellValue::null(), CellKind::kNull, 0.0},
      {CellValue::boolean(true), CellKind::kBool, 0.0},
      {CellValue::uint(18446744073709551615ull), CellKind::kUint, 18446744073709551615.0},
      {CellValue::sint(-7), CellKind::kInt, -7.0},
      {CellValue::real(2.5), CellKind::kFloat, 2.5},
      // A float cell is always finite.
      {CellValue::real(std::numeric_limits<double>::infinity()), CellKind::kNull, 0.0},
      {CellValue::real(std::nan("")), CellKind::kNull, 0.0},
      {CellValue::text_ref("12"), CellKind::kText, 0.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cell.kind(), c.kind);
    // Exact equality holds even for 2^64 - 1: number() and the expected literal both round to
    // 2^64.
    EXPECT_EQ(c.cell.number(), c.number);
    EXPECT_EQ(c.cell.is_number(),
              c.kind == CellKind::kUint || c.kind == CellKind::kInt || c.kind == CellKind::kFloat);
  }
  EXPECT_EQ(CellValue::text_ref("abc").as_text(), "abc");
  // The payload is unsigned, so -7 is stored as 2^64 - 7 and cast back.
  EXPECT_EQ(CellValue::sint(-7).as_int(), -7);
  EXPECT_TRUE(CellValue::boolean(true).as_bool());
}

}  // namespace
}  // namespace rend
