/*
 * Checks the conversion between cells, floats and text in both directions. Going to text,
 * value_to_text is compared with literal strings and float_text with a JSON table kept in the
 * source tree. Coming back, parse_number and parse_number_and_form run over fixed tables and over
 * 20000 generated decimals, with std::from_chars as the reference. Where a form is reported for a
 * generated decimal, std::to_chars must turn the value back into the very text that was parsed,
 * which closes the loop.
 */
#include "core/cell_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "core/column.h"

namespace rend {
namespace {

TEST(ValueToText, EveryKind) {
  struct Case {
    CellValue cell;
    std::string want;
  };
  // A text cell only points into its column's storage, so `stored` has to live until the loop
  // below is done. The outer spaces show that the text form does not trim.
  ColumnBuilder keep;
  keep.push_text(" a b ");
  const ColumnPtr stored = keep.finish();
  // An integer cell prints exactly, while the same 18446744073709551615 as a float keeps only its
  // 17 shortest digits and is filled up with zeros. The largest double has 17 digits starting at
  // 10^308, hence 308 - 16 = 292 zeros.
  const Case cases[] = {
      {CellValue::null(), ""},
      {CellValue::boolean(true), "true"},
      {CellValue::boolean(false), "false"},
      {CellValue::uint(18446744073709551615ull), "18446744073709551615"},
      {CellValue::sint(-7), "-7"},
      {CellValue::real(3.0), "3"},
      {CellValue::real(2.5), "2.5"},
      {CellValue::real(0.1), "0.1"},
      {CellValue::real(1234567.5), "1234567.5"},
      {CellValue::real(1e16), "10000000000000000"},
      {CellValue::real(1e20), "100000000000000000000"},
      // From 2^53 up every float is whole: the shortest digits, written out positionally, never
      // the exact binary value (98765432109876543 reads as ...544).
      {CellValue::real(0x1p53 - 1), "9007199254740991"},
      {CellValue::real(0x1p53), "9007199254740992"},
      {CellValue::real(0x1p53 + 2), "9007199254740994"},
      {CellValue::real(98765432109876543.0), "98765432109876540"},
      {CellValue::real(-98765432109876543.0), "-98765432109876540"},
      {CellValue::real(4111111111111111111.0), "4111111111111111000"},
      {CellValue::real(0x1p63), "9223372036854776000"},
      {CellValue::real(12345678901234567890.0), "12345678901234567000"},
      {CellValue::real(0x1p64 - 2048), "18446744073709550000"},
      {CellValue::real(18446744073709551615.0), "18446744073709552000"},
      {CellValue::real(-0x1p64), "-18446744073709552000"},
      {CellValue::real(1e21), "1000000000000000000000"},
      {CellValue::real(1.7976931348623157e308), std::string("17976931348623157").append(292, '0')},
      {CellValue::real(-1e300), std::string("-1").append(300, '0')},
      {CellValue::real(0.000001), "0.000001"},
      {CellValue::real(1.5e-7), "0.00000015"},
      {CellValue::real(-0.0), "-0"},
      {CellValue::real(-42.0), "-42"},
      {CellValue::real(0.30000000000000004), "0.30000000000000004"},
      {stored->cells[0], " a b "},
  };
  for (const Case& c : cases) EXPECT_EQ(value_to_text(c.cell), c.want);
  // Infinity and NaN turn into null when the cell is made, so they have no row above.
  EXPECT_TRUE(CellValue::real(std::numeric_limits<double>::infinity()).is_null());
  EXPECT_TRUE(CellValue::real(std::nan("")).is_null());
}

// The table the page's number text is checked against too, so that the page draws every float as
// a saved file holds it.
TEST(ValueToText, SharedFloatTexts) {
  std::ifstream file(std::filesystem::path(SORVEL_SOURCE_DIR) / "tests" / "fixtures" / "texts" /
                     "float_texts.json");
  const nlohmann::json table = nlohmann::json::parse(file);
  // An empty list would let the loop pass without comparing anything.
  ASSERT_FALSE(table.at("cases").empty());
  for (const auto& item : table.at("cases")) {
    const std::string decimal = item.at(0).get<std::string>();
    double value = 0;
    // Read with std::from_chars rather than parse_number, so that the result depends on float_text
    // alone. A decimal it rejects or finds out of range leaves `value` at 0.
    std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
    EXPECT_EQ(float_text(value), item.at(1).get<std::string>()) << decimal;
  }
}

TEST(ParseNumber, Syntax) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    std::optional<double> want;
  };
  // Out of range is still numeric: "1e400" gives infinity and "1e-400" gives zero, not nullopt.
  // The no-break space literal is split before the 4 because a hex escape takes in every hex digit
  // after it and would read \xA04 as one character.
  const Case cases[] = {
      {"1", 1},
      {" 2 ", 2},
      {"+5", 5},
      {"-0", -0.0},
      {"1.", 1},
      {".5", 0.5},
      {"3.5e2", 350},
      {"1E-2", 0.01},
      {"007", 7},
      {"inf", inf},
      {"-Infinity", -inf},
      {"1e400", inf},
      {"-1e400", -inf},
      {"1e-400", 0.0},
      {"\xC2\xA0"
       "4\xE3\x80\x80",
       4},  // no-break space and ideographic space
      {"", std::nullopt},
      {" ", std::nullopt},
      {".", std::nullopt},
      {"e5", std::nullopt},
      {"1e", std::nullopt},
      {"1e+", std::nullopt},
      {"1,000", std::nullopt},
      {"0x10", std::nullopt},
      {"1.5.2", std::nullopt},
      {"$5", std::nullopt},
      {"5%", std::nullopt},
      {"++5", std::nullopt},
      {"infinit", std::nullopt},
      {"nan(1)", std::nullopt},
      {"1 2", std::nullopt},
      {"1\xC2\xA0", 1},
  };
  for (const Case& c : cases) {
    const auto got = parse_number(c.text);
    // Has to stop the test on a mismatch: the block below dereferences `c.want` after testing only
    // `got`.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, *c.want) << c.text;
      // -0.0 == 0.0 holds, so only the sign bit shows that "-0" kept its sign.
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.want)) << c.text;
    }
  }
  // NaN equals nothing, itself included, so it cannot go through the table's EXPECT_EQ.
  EXPECT_TRUE(std::isnan(*parse_number("NaN")));
  // The smallest positive double must survive, not drop to zero.
  EXPECT_EQ(*parse_number("4.9406564584124654e-324"), 4.9406564584124654e-324);
}

// Decimals of every length and point position, near the limits of exact integers, round as the
// correctly rounded conversion does.
TEST(ParseNumber, DecimalsRoundCorrectly) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937_64 random(53);
  for (int round = 0; round < 20000; ++round) {
    // Up to 20 digits goes past both 2^53 (16 digits) and the largest 64-bit integer.
    const std::size_t digits = 1 + random() % 20;
    std::string text = round % 3 == 0 ? "-" : "";
    for (std::size_t idx = 0; idx < digits; ++idx) {
      // Every fifth text is all nines, which makes rounding carry through: twenty nines become
      // 1e20. The periods 3, 4 and 5 share no factor, so every mix of sign, nines and point turns
      // up within 60 rounds.
      text += static_cast<char>('0' + (round % 5 == 0 ? 9 : random() % 10));
    }
    // The offset from the end runs from 0 to `digits`, so the point may come last ("12.") or
    // before the first digit ("-.12"), but never before the sign.
    if (round % 4 != 0) text.insert(text.size() - random() % (digits + 1), ".");
    double want = 0.0;
    const char* digits_start = text.data() + (text[0] == '-' ? 1 : 0);
    std::from_chars(digits_start, text.data() + text.size(), want);
    if (text[0] == '-') want = -want;
    const auto got = parse_number(text);
    ASSERT_TRUE(got.has_value()) << text;
    ASSERT_EQ(*got, want) << text;
    // The form, when one is given, writes the value back as the very same text.
    const auto with_form = parse_number_and_form(text);
    ASSERT_TRUE(with_form.has_value()) << text;
    ASSERT_EQ(with_form->value, want) << text;
    // Texts such as ".12" or "007" report -1 and promise nothing. "3.50" reports 2, and fixed
    // notation with two digits writes "3.50" again. The longest text is 22 characters, well inside
    // the buffer.
    if (with_form->fraction_digits >= 0) {
      char out[64];
      const auto end = std::to_chars(out, out + sizeof(out), with_form->value,
                                     std::chars_format::fixed, with_form->fraction_digits);
      ASSERT_EQ(std::string_view(out, end.ptr), text);
    }
  }
}

TEST(ParseNumber, FormsThatWriteBack) {
  struct Case {
    std::string_view text;
    int fraction_digits;
  };
  // "123456789012.345" has exactly the 15 digits allowed with a point; "1234567890123456.7" has
  // 17. Without a point that limit does not apply, so 2^53 is accepted, but twenty nines round to
  // 1e20 and would be written with 21 digits.
  const Case cases[] = {
      {"0", 0},
      {"-0", 0},
      {"789", 0},
      {"-3.50", 2},
      {"0.001", 3},
      {"4442.58", 2},
      {"123456789012.345", 3},
      {"9007199254740992", 0},
      {"+1", -1},
      {"007", -1},
      {"00.5", -1},
      {"1.", -1},
      {".5", -1},
      {"1e3", -1},
      {"inf", -1},
      {"1234567890123456.7", -1},
      {"99999999999999999999", -1},
  };
  for (const Case& c : cases) {
    const auto got = parse_number_and_form(c.text);
    // A form of -1 still comes with a value; only a text that is no number, like "1,5" below,
    // gives nothing.
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->fraction_digits, c.fraction_digits) << c.text;
  }
  EXPECT_FALSE(parse_number_and_form("1,5").has_value());
}

}  // namespace
}  // namespace rend
