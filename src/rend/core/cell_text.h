#pragma once
// The text of a cell and the rules on texts that every operation shares: the one text form of a
// cell, Unicode white space and lower-casing, and the number syntax.
#include <optional>
#include <string>
#include <string_view>

#include "core/cell.h"

namespace rend {

// The one text form of a cell (used by every comparison, distinct count and text output).
std::string value_to_text(const CellValue& cell);
// Appends the text form to `out` (no allocation for numbers and texts beyond out's growth).
void append_value_text(std::string& out, const CellValue& cell);
// Shortest round-trip digits in positional notation, never an exponent; "-0" for negative zero.
std::string float_text(double value);
void append_float_text(std::string& out, double value);

// Unicode White_Space at both ends removed.
std::string_view trim_unicode(std::string_view text);
bool is_unicode_space(char32_t code_point);
// True when the text, trimmed, is empty.
bool is_blank(std::string_view text);
// Unicode full default lower-casing (root locale), appended to `out`.
void append_lower(std::string& out, std::string_view text);
std::string to_lower(std::string_view text);
// The number syntax: the value of a numeric text (trimmed first), or nothing. Infinite and NaN
// values are returned as such; callers decide what to store.
std::optional<double> parse_number(std::string_view text);
// parse_number for a text without surrounding space, also telling how to write the value back
// as the same text: `fraction_digits` is the number of digits after the point when fixed notation
// with that many digits gives exactly `text` (an optional "-", digits without leading zeros or a
// single 0, then optionally a point and digits; at most 15 significant digits when there is a
// point), and -1 for any other form ("+1", "007", "1e3", ".5", "inf", ...).
struct NumberAndForm {
  double value = 0.0;
  int fraction_digits = -1;
};
std::optional<NumberAndForm> parse_number_and_form(std::string_view text);

// value_to_text without a heap string: a text cell is viewed where it is, any other cell is
// written into `scratch` (the view is valid until scratch changes).
inline std::string_view cell_text(const CellValue& cell, std::string& scratch) {
  if (cell.is_text()) return cell.as_text();
  scratch.clear();
  append_value_text(scratch, cell);
  return scratch;
}
// A number cell's value (integers as their nearest float), or a text cell's value when its
// trimmed text is numeric; otherwise none.
inline std::optional<double> cell_number(const CellValue& cell) {
  if (cell.kind() == CellKind::kFloat) return cell.as_float();
  if (cell.is_number()) return cell.number();
  if (cell.is_text()) return parse_number(cell.as_text());
  return std::nullopt;
}

}  // namespace rend
