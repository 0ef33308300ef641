// The text form of a cell, Unicode white space and lower-casing, and the number syntax.
#include "core/cell_text.h"

#include <locale.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/ascii.h"
#include "core/utf8.h"

namespace rend {

namespace {

// Correctly rounded conversion for the rare texts that from_chars reports out of range: strtod
// in the "C" locale gives infinity on overflow and the nearest (sub)normal on underflow.
double strtod_c_locale(std::string_view digits) {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  std::string copy(digits);
  return strtod_l(copy.c_str(), nullptr, c_locale);
}

}  // namespace

// --- cell text ---------------------------------------------------------------------------------

void append_float_text(std::string& out, double value) {
  char buffer[400];
  // Below 2^53, fixed notation with no precision gives the shortest digits that read back as the
  // same value. From 2^53 up (where every float is whole) it prints the exact binary value instead
  // (98765432109876543 read as a float prints 98765432109876544, 2^64 - 1 prints
  // 18446744073709551616), so there the shortest digits are taken in scientific form and written
  // out with zeros: 98765432109876540, 18446744073709552000.
  if (!(std::fabs(value) >= 0x1p53) || !std::isfinite(value)) {
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    out.append(buffer, result.ptr);
    return;
  }
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, result.ptr);  // "-1.8446744073709552e+19"
  const std::size_t exponent_at = text.find('e');
  int exponent = 0;
  std::from_chars(text.data() + exponent_at + 1 + (text[exponent_at + 1] == '+'),
                  text.data() + text.size(), exponent);
  std::string_view mantissa = text.substr(0, exponent_at);
  if (mantissa.front() == '-') {
    out += '-';
    mantissa.remove_prefix(1);
  }
  std::size_t digits = 0;  // the value is at least 2^53: every digit lies before the point
  for (const char c : mantissa) {
    if (c == '.') continue;
    out += c;
    ++digits;
  }
  out.append(static_cast<std::size_t>(exponent) + 1 - digits, '0');
}

std::string float_text(double value) {
  std::string out;
  append_float_text(out, value);
  return out;
}

void append_value_text(std::string& out, const CellValue& cell) {
  char buffer[24];
  switch (cell.kind()) {
    case CellKind::kNull:
      return;
    case CellKind::kBool:
      out += cell.as_bool() ? "true" : "false";
      return;
    case CellKind::kUint: {
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, cell.as_uint());
      out.append(buffer, result.ptr);
      return;
    }
    case CellKind::kInt: {
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, cell.as_int());
      out.append(buffer, result.ptr);
      return;
    }
    case CellKind::kFloat:
      append_float_text(out, cell.as_float());
      return;
    case CellKind::kText:
      out += cell.as_text();
      return;
  }
}

std::string value_to_text(const CellValue& cell) {
  if (cell.is_text()) return std::string(cell.as_text());
  std::string out;
  append_value_text(out, cell);
  return out;
}

// --- white space and numbers -------------------------------------------------------------------

bool is_unicode_space(char32_t cp) {
  if (cp <= 0x20) return cp == 0x20 || (cp >= 0x09 && cp <= 0x0D);
  if (cp < 0x85) return false;
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::string_view trim_unicode(std::string_view text) {
  std::size_t first = 0;
  while (first < text.size()) {
    const unsigned char lead = static_cast<unsigned char>(text[first]);
    if (lead < 0x80) {
      if (!is_ascii_space(static_cast<char>(lead))) break;
      ++first;
      continue;
    }
    const auto [cp, len] = decode_utf8_at(text, first);
    if (len == 0 || !is_unicode_space(cp)) break;
    first += len;
  }
  std::size_t last = text.size();
  while (last > first) {
    const unsigned char tail = static_cast<unsigned char>(text[last - 1]);
    if (tail < 0x80) {
      if (!is_ascii_space(static_cast<char>(tail))) break;
      --last;
      continue;
    }
    // Step back to the lead byte of the last sequence (at most three continuation bytes).
    std::size_t start = last - 1;
    while (start > first && last - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const auto [cp, len] = decode_utf8_at(text, start);
    if (len == 0 || start + len != last || !is_unicode_space(cp)) break;
    last = start;
  }
  return text.substr(first, last - first);
}

bool is_blank(std::string_view text) { return trim_unicode(text).empty(); }

void append_lower(std::string& out, std::string_view text) {
  if (is_ascii(text)) {
    const std::size_t start = out.size();
    out.append(text);
    for (std::size_t idx = start; idx < out.size(); ++idx) out[idx] = ascii_lower(out[idx]);
    return;
  }
  icu::UnicodeString wide = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  wide.toLower(icu::Locale::getRoot());
  wide.toUTF8String(out);
}

std::string to_lower(std::string_view text) {
  std::string out;
  append_lower(out, text);
  return out;
}

namespace {

// What the number syntax makes of a text: nothing, an infinity, NaN, or digits for from_chars.
struct NumberText {
  enum Kind : std::uint8_t { kNone, kInfinity, kNaN, kDigits } kind = kNone;
  bool negative = false;
  std::string_view body;  // the digits, without the sign
};

NumberText scan_number(std::string_view text) {
  std::string_view rest = text;
  // Fast path: no surrounding ASCII space and no non-ASCII byte at either end.
  if (rest.empty()) return {};
  if (is_ascii_space(rest.front()) || is_ascii_space(rest.back()) ||
      static_cast<unsigned char>(rest.front()) >= 0x80 ||
      static_cast<unsigned char>(rest.back()) >= 0x80) {
    rest = trim_unicode(rest);
    if (rest.empty()) return {};
  }
  NumberText number;
  std::size_t pos = 0;
  if (rest[0] == '+' || rest[0] == '-') {
    number.negative = rest[0] == '-';
    pos = 1;
  }
  const std::string_view body = rest.substr(pos);
  if (body.empty()) return {};
  const char first = body[0];
  if (is_ascii_letter(first)) {
    if (equal_ignoring_ascii_case(body, "inf") || equal_ignoring_ascii_case(body, "infinity")) {
      number.kind = NumberText::kInfinity;
    } else if (equal_ignoring_ascii_case(body, "nan")) {
      number.kind = NumberText::kNaN;
    }
    return number;
  }
  // digits [ "." digits* ] | "." digits, then an optional exponent.
  std::size_t idx = 0;
  std::size_t int_digits = 0;
  while (idx < body.size() && body[idx] >= '0' && body[idx] <= '9') ++idx, ++int_digits;
  std::size_t frac_digits = 0;
  if (idx < body.size() && body[idx] == '.') {
    ++idx;
    while (idx < body.size() && body[idx] >= '0' && body[idx] <= '9') ++idx, ++frac_digits;
  }
  if (int_digits == 0 && frac_digits == 0) return {};
  if (idx < body.size() && (body[idx] == 'e' || body[idx] == 'E')) {
    ++idx;
    if (idx < body.size() && (body[idx] == '+' || body[idx] == '-')) ++idx;
    std::size_t exp_digits = 0;
    while (idx < body.size() && body[idx] >= '0' && body[idx] <= '9') ++idx, ++exp_digits;
    if (exp_digits == 0) return {};
  }
  if (idx != body.size()) return {};
  number.kind = NumberText::kDigits;
  number.body = body;
  return number;
}

// Plain decimals ([sign] digits [. digits]: at most 19 digits in all, at most 22 of them after the
// point, and the digits as an integer no more than 2^53) are the quotient of two doubles that hold
// them exactly, and one division rounds correctly, as from_chars does: the usual cells of a numeric
// column need neither the general syntax nor from_chars.
struct PlainDecimal {
  std::uint64_t digits = 0;  // every digit, the point left out
  std::size_t after_point = 0;
  bool negative = false;
};

bool read_plain_decimal(std::string_view text, PlainDecimal& decimal) {
  const char* at = text.data();
  const char* const end = at + text.size();
  bool negative = false;
  if (at != end && (*at == '-' || *at == '+')) negative = *at++ == '-';
  std::uint64_t digits_value = 0;
  std::size_t digits = 0;
  std::size_t after_point = 0;
  while (at != end && static_cast<unsigned>(*at - '0') < 10) {
    digits_value = digits_value * 10 + static_cast<unsigned>(*at++ - '0');
    ++digits;
    if (digits > 19) return false;
  }
  if (at != end && *at == '.') {
    ++at;
    while (at != end && static_cast<unsigned>(*at - '0') < 10) {
      digits_value = digits_value * 10 + static_cast<unsigned>(*at++ - '0');
      ++digits;
      ++after_point;
      if (digits > 19) return false;
    }
  }
  if (at != end || digits == 0 || after_point > 22 || digits_value > (std::uint64_t{1} << 53)) {
    return false;
  }
  decimal = PlainDecimal{digits_value, after_point, negative};
  return true;
}

double plain_decimal_value(const PlainDecimal& decimal) {
  static constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                            1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const double value = static_cast<double>(decimal.digits);
  // Integers (the most common numbers in a file) need no division.
  const double magnitude =
      decimal.after_point == 0 ? value : value / kPowersOfTen[decimal.after_point];
  return decimal.negative ? -magnitude : magnitude;
}

}  // namespace

std::optional<NumberAndForm> parse_number_and_form(std::string_view text) {
  PlainDecimal decimal;
  if (!read_plain_decimal(text, decimal)) {
    const std::optional<double> value = parse_number(text);
    if (!value) return std::nullopt;
    return NumberAndForm{*value, -1};
  }
  NumberAndForm number{plain_decimal_value(decimal), -1};
  // read_plain_decimal saw at least one digit, so the text is not empty.
  const std::size_t lead = text.front() == '-' ? 1 : 0;
  if (text.front() == '+') return number;
  const std::size_t point = text.find('.', lead);
  const std::size_t int_digits = (point == std::string_view::npos ? text.size() : point) - lead;
  const bool leading_zero = int_digits > 1 && text[lead] == '0';
  if (int_digits == 0 || leading_zero) return number;
  if (point == std::string_view::npos) {
    number.fraction_digits = 0;  // at most 2^53: the double holds the integer exactly
  } else if (decimal.after_point > 0 && decimal.digits < 1'000'000'000'000'000ULL) {
    // Fifteen significant digits or fewer survive the trip through a double, and the double
    // rounded to as many places is the text again.
    number.fraction_digits = static_cast<int>(decimal.after_point);
  }
  return number;
}

std::optional<double> parse_number(std::string_view text) {
  if (PlainDecimal decimal; read_plain_decimal(text, decimal)) return plain_decimal_value(decimal);
  const NumberText number = scan_number(text);
  switch (number.kind) {
    case NumberText::kNone:
      return std::nullopt;
    case NumberText::kInfinity:
      return number.negative ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
    case NumberText::kNaN:
      return std::numeric_limits<double>::quiet_NaN();
    case NumberText::kDigits:
      break;
  }
  // Text that passes the syntax is always taken whole by from_chars; only the range can fail.
  double value = 0.0;
  const auto result =
      std::from_chars(number.body.data(), number.body.data() + number.body.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    value = strtod_c_locale(number.body);
  } else if (result.ec != std::errc() || result.ptr != number.body.data() + number.body.size()) {
    return std::nullopt;
  }
  return number.negative ? -value : value;
}

}  // namespace rend
