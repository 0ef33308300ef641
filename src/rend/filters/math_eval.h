#pragma once
// Arithmetic expressions over one cell value, named `data`, for the "math" operator.
//
// Grammar (only the space character is skipped between tokens):
//   expression = term { ("+" | "-") term }
//   term       = factor { ("*" | "/" | "%" | "**" | "//") factor }   all five of equal precedence,
//                                                                    left-associative
//   factor     = "+" factor | "-" factor | "(" expression [")"] | name | number
// So 2*3**2 is (2*3)**2 = 36 and -2**2 is (-2)**2 = 4. Text after the first complete expression
// is ignored ("2 3" is 2), and a missing ")" is accepted ("(data+1" is data+1).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/column.h"

namespace rend {

// An expression parsed once and evaluated for many values of `data`.
class MathProgram {
 public:
  // Nothing when the text is no expression (or nests deeper than we allow).
  static std::optional<MathProgram> compile(std::string_view text);
  // Nothing when the evaluation fails (a division or floor division by zero).
  std::optional<double> run(double data) const;

  enum class Op : unsigned char;
  struct Step {
    Op op;
    double value;  // constants; function id for calls
  };

 private:
  std::vector<Step> steps_;  // postfix order, evaluated with a value stack
  std::size_t max_stack_ = 0;
};

// Parses and evaluates `text` with the given value of `data`; nothing on failure.
std::optional<double> eval_math_expr(std::string_view text, double data);

// The user's shorthand ("*2", "mod 2", "round 2", "sqrt", ...) as a full expression.
std::string rewrite_math_expr(std::string_view expression);

// The value for x: the rewritten expression's result rounded to four decimals, or x itself when
// x is NaN, the expression fails or the result is not finite.
double apply_math(std::string_view expression, double x);

// One new cell per row of the column: numbers and numeric texts computed, everything else kept.
ColumnPtr math_cells(const Column& column, std::string_view expression);

}  // namespace rend
