// The "math" operator: the shorthand rewrite, the expression parser and its evaluation.
//
// The expression is parsed once into postfix steps and then evaluated per row with a value stack,
// so a long chain such as 1+1+...+1 needs no recursion to evaluate. Parsing recurses only on
// "(" and unary signs, and gives up beyond kMaxDepth levels (then the expression fails).
#include "filters/math_eval.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <climits>
#include <cmath>

#include "core/ascii.h"
#include "core/cell_text.h"
#include "filters/operators.h"

namespace rend {

// Each operation has a fixed effect on the value stack: kConst and kData push one value, kNegate
// and kCall1 rewrite the top, and the others take two values and leave one. Both compile, which
// sizes the stack, and run rely on this grouping, so a new operation must be placed in the right
// group in both.
enum class MathProgram::Op : unsigned char {
  kConst,
  kData,
  kNegate,
  kAdd,
  kSub,
  kMul,
  kDiv,
  kMod,
  kPow,
  kFloorDiv,
  kCall1,
  kRound2,
};

namespace {

using Op = MathProgram::Op;
using Step = MathProgram::Step;

// The depth grows by one for each open parenthesis, unary sign and call argument, not for
// operators in a chain. This bounds the parser's recursion, so hostile or silly nesting ends as a
// failed parse and not as an exhausted call stack.
constexpr int kMaxDepth = 200;
// Ten to the fourth power, which is what makes round4 keep four decimals.
constexpr double kRoundScale = 10000.0;

// Names are stored in lower case because the parser lower-cases the typed name before comparing.
struct Function {
  std::string_view name;
  double (*apply)(double);
};

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
double round_half_away(double value) { return std::round(value); }

// A kCall1 step stores a position in this array, and run uses it as an index without a check.
// Positions are looked up at parse time, so only kRoundFunction depends on the order.
constexpr std::array<Function, 11> kFunctions = {{
    {"log", [](double x) { return std::log(x); }},
    {"log10", [](double x) { return std::log10(x); }},
    {"exp", [](double x) { return std::exp(x); }},
    {"sin", [](double x) { return std::sin(x); }},
    {"cos", [](double x) { return std::cos(x); }},
    {"tan", [](double x) { return std::tan(x); }},
    {"abs", [](double x) { return std::fabs(x); }},
    {"sqrt", [](double x) { return std::sqrt(x); }},
    {"ceil", [](double x) { return std::ceil(x); }},
    {"floor", [](double x) { return std::floor(x); }},
    {"round", round_half_away},
}};
// Position of "round" in kFunctions; it must follow if entries are inserted before it or
// reordered. The parser uses it to accept a second argument for that name alone.
constexpr std::size_t kRoundFunction = 10;

// round(x, n): n truncated to a 32-bit integer (saturating, NaN as 0).
double round_to(double x, double digits) {
  // The range is tested before the cast, because converting NaN or a double outside the range of
  // int is undefined behaviour.
  int places = 0;
  if (std::isnan(digits)) {
    places = 0;
  } else if (digits >= static_cast<double>(INT_MAX)) {
    places = INT_MAX;
  } else if (digits <= static_cast<double>(INT_MIN)) {
    places = INT_MIN;
  } else {
    places = static_cast<int>(digits);
  }
  // Negative places round to tens, hundreds and so on: round(1234, -2) scales by 0.01 to 12.34,
  // rounds to 12 and divides back to 1200. A huge count makes the scale infinite and the result
  // NaN, for which finish_math returns the original value.
  const double scale = std::pow(10.0, places);
  return std::round(x * scale) / scale;
}

// Digits are left out here, since a leading digit means a number; call() accepts them after the
// first character, as in log10.
bool is_name_start(char c) { return is_ascii_letter(c) || c == '_'; }

// Recursive descent that appends steps in postfix order: operands are written before the operator
// that uses them. A failed parse can leave steps behind, so the caller must discard the vector.
// The text and the vector are only referenced and must outlive the parser.
class Parser {
 public:
  Parser(std::string_view text, std::vector<Step>& steps) : text_(text), steps_(steps) {}

  // "1+2*3" becomes 1, 2, 3, kMul, kAdd. The loop stops with success at the first character it
  // cannot use, which leaves ")" or "," for the caller and lets text after a complete expression
  // go unread.
  bool expression(int depth) {
    if (depth > kMaxDepth || !term(depth)) return false;
    while (true) {
      skip_spaces();
      if (at_end() || (peek() != '+' && peek() != '-')) return true;
      const Op op = peek() == '+' ? Op::kAdd : Op::kSub;
      ++pos_;
      // Once an operator is consumed an operand must follow, so "1+" fails instead of counting as
      // 1.
      if (!term(depth)) return false;
      emit(op);
    }
  }

 private:
  // Emitting each operator right after its right operand makes the chain group to the left: 2*3**2
  // becomes 2, 3, kMul, 2, kPow, which is 36.
  bool term(int depth) {
    if (!factor(depth)) return false;
    while (true) {
      skip_spaces();
      if (at_end()) return true;
      const char c = peek();
      Op op;
      if (c == '*' || c == '/') {
        ++pos_;
        skip_spaces();  // the two characters of ** and // may stand apart
        if (!at_end() && peek() == c) {
          ++pos_;
          op = c == '*' ? Op::kPow : Op::kFloorDiv;
        } else {
          op = c == '*' ? Op::kMul : Op::kDiv;
        }
      } else if (c == '%') {
        ++pos_;
        op = Op::kMod;
      } else {
        return true;
      }
      if (!factor(depth)) return false;
      emit(op);
    }
  }

  // The depth is tested here as well as in expression(), because a run of signs recurses through
  // factor() alone.
  bool factor(int depth) {
    if (depth > kMaxDepth) return false;
    skip_spaces();
    if (at_end()) return false;
    const char c = peek();
    // The sign applies to the next factor before any operator sees it: "-2**2" becomes 2, kNegate,
    // 2, kPow, which is 4. A plus sign needs no step.
    if (c == '+' || c == '-') {
      ++pos_;
      if (!factor(depth + 1)) return false;
      if (c == '-') emit(Op::kNegate);
      return true;
    }
    if (c == '(') {
      ++pos_;
      if (!expression(depth + 1)) return false;
      skip_spaces();
      if (!at_end() && peek() == ')') ++pos_;
      return true;
    }
    if (is_name_start(c)) return call(depth);
    return number();
  }

  // Reads a name, which is either the cell value or a function that must be followed by "(". The
  // arguments are parsed first, so their steps stand before the call step. As with plain
  // parentheses, the closing one may be absent.
  bool call(int depth) {
    const std::size_t start = pos_;
    while (!at_end() && (is_name_start(peek()) || is_ascii_digit(peek()))) ++pos_;
    const std::string_view name = text_.substr(start, pos_ - start);
    // Compared before lower-casing, so "DATA" is not the cell value; it is taken for a function
    // name and fails.
    if (name == "data") {
      emit(Op::kData);
      return true;
    }
    skip_spaces();
    if (at_end() || peek() != '(') return false;
    ++pos_;
    if (!expression(depth + 1)) return false;
    skip_spaces();
    bool two_arguments = false;
    // The second argument is parsed for any function name, and the name check below then rejects
    // all but round.
    if (!at_end() && peek() == ',') {
      ++pos_;
      if (!expression(depth + 1)) return false;
      two_arguments = true;
      skip_spaces();
    }
    if (!at_end() && peek() == ')') ++pos_;
    std::string lower(name);
    for (char& ch : lower) ch = ascii_lower(ch);
    if (two_arguments) {
      if (lower != kFunctions[kRoundFunction].name) return false;
      emit(Op::kRound2);
      return true;
    }
    for (std::size_t fn = 0; fn < kFunctions.size(); ++fn) {
      if (kFunctions[fn].name == lower) {
        // The step has a single double field, so the function's position travels in it; integers
        // this small are held exactly.
        steps_.push_back({Op::kCall1, static_cast<double>(fn)});
        return true;
      }
    }
    return false;
  }

  // A run of digits and ".", then optionally "e"/"E", a sign and digits; the run must read as a
  // decimal number ("1.2.3" and "." do not).
  bool number() {
    const std::size_t start = pos_;
    while (!at_end() && (is_ascii_digit(peek()) || peek() == '.')) ++pos_;
    // A character that starts no other kind of factor ends up here and fails the parse, such as
    // the "%" in "%2" or a tab.
    if (pos_ == start) return false;
    if (!at_end() && (peek() == 'e' || peek() == 'E')) {
      ++pos_;
      if (!at_end() && (peek() == '+' || peek() == '-')) ++pos_;
      while (!at_end() && is_ascii_digit(peek())) ++pos_;
    }
    // The scan above only marks out the run of characters. It can pick up text like "1.2.3" or
    // "2e", and parse_number is what turns those down.
    const auto value = parse_number(text_.substr(start, pos_ - start));
    if (!value) return false;
    steps_.push_back({Op::kConst, *value});
    return true;
  }

  void emit(Op op) { steps_.push_back({op, 0.0}); }
  void skip_spaces() {
    while (!at_end() && peek() == ' ') ++pos_;
  }
  bool at_end() const { return pos_ >= text_.size(); }
  char peek() const { return text_[pos_]; }

  std::string_view text_;
  std::vector<Step>& steps_;
  std::size_t pos_ = 0;
};

// The search resumes after the inserted text, so replacing "^" by "**" never rescans its own
// output. The searched text must not be empty, or the loop would not end.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) {
    text.replace(pos, from.size(), to);
  }
  return text;
}

std::string unicode_lower(std::string_view text) {
  icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale keeps the result independent of the machine's language settings.
  unicode.toLower(icu::Locale::getRoot());
  std::string lowered;
  unicode.toUTF8String(lowered);
  return lowered;
}

bool starts_with_letter(std::string_view text) {
  if (text.empty()) return false;
  UChar32 cp = 0;
  int32_t offset = 0;
  U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), offset, static_cast<int32_t>(text.size()),
          cp);
  // U8_NEXT sets a negative code point for malformed UTF-8, which then counts as no letter.
  return cp >= 0 && u_isUAlphabetic(cp);
}

std::string trimmed(std::string_view text) { return std::string(trim_unicode(text)); }

double round4(double value) { return std::round(value * kRoundScale) / kRoundScale; }

// The result for x of a rewritten expression already compiled (or not compilable).
double finish_math(const std::optional<MathProgram>& program, double x) {
  // Every failure falls back to x itself, unrounded: an expression that did not compile, a
  // division by zero, or a NaN or infinite result.
  if (std::isnan(x) || !program) return x;
  const auto result = program->run(x);
  if (!result || !std::isfinite(*result)) return x;
  return round4(*result);
}

}  // namespace

std::optional<MathProgram> MathProgram::compile(std::string_view text) {
  MathProgram program;
  Parser parser(text, program.steps_);
  if (!parser.expression(0)) return std::nullopt;
  // Replays the stack effect of each step to find the most values held at once, so run can size
  // its stack beforehand and push without bounds checks. For "1+2*3" the depth goes 1, 2, 3, 2, 1
  // and the maximum is 3.
  std::size_t depth = 0;
  for (const Step& step : program.steps_) {
    if (step.op == Op::kConst || step.op == Op::kData) {
      program.max_stack_ = std::max(program.max_stack_, ++depth);
    } else if (step.op != Op::kNegate && step.op != Op::kCall1) {
      --depth;
    }
  }
  return program;
}

std::optional<double> MathProgram::run(double data) const {
  // Small programs use the stack buffer; deep ones a heap vector.
  std::array<double, 64> small;
  std::vector<double> large;
  double* stack = small.data();
  // max_stack_ covers the highest point the steps reach, so neither buffer can be overrun; the
  // vector is allocated only above 64 values.
  if (max_stack_ > small.size()) {
    large.resize(max_stack_);
    stack = large.data();
  }
  std::size_t top = 0;
  for (const Step& step : steps_) {
    switch (step.op) {
      case Op::kConst:
        stack[top++] = step.value;
        continue;
      case Op::kData:
        stack[top++] = data;
        continue;
      case Op::kNegate:
        stack[top - 1] = -stack[top - 1];
        continue;
      case Op::kCall1:
        stack[top - 1] = kFunctions[static_cast<std::size_t>(step.value)].apply(stack[top - 1]);
        continue;
      default:
        break;
    }
    // The right operand was pushed last and comes off first. The left one is changed in place
    // through the reference, so its slot becomes the result.
    const double right = stack[--top];
    double& left = stack[top - 1];
    switch (step.op) {
      case Op::kAdd:
        left += right;
        break;
      case Op::kSub:
        left -= right;
        break;
      case Op::kMul:
        left *= right;
        break;
      case Op::kDiv:
        // Without this test a zero divisor would give an infinity or NaN; an empty result reports
        // the failure to the caller.
        if (right == 0) return std::nullopt;
        left /= right;
        break;
      case Op::kMod:
        // The result takes the sign of the left operand, so -7 % 2 is -1. A zero right operand
        // gives NaN here, not an empty result.
        left = std::fmod(left, right);
        break;
      case Op::kPow:
        left = std::pow(left, right);
        break;
      case Op::kFloorDiv:
        if (right == 0) return std::nullopt;
        // Rounds toward negative infinity, so -7 // 2 is -4 and not -3.
        left = std::floor(left / right);
        break;
      case Op::kRound2:
        left = round_to(left, right);
        break;
      default:
        break;
    }
  }
  // The parser emits complete expressions only, so exactly one value is left.
  return stack[0];
}

// Parses the text anew on each call and neither rewrites nor rounds; for many values, compile once
// and call run.
std::optional<double> eval_math_expr(std::string_view text, double data) {
  const auto program = MathProgram::compile(text);
  if (!program) return std::nullopt;
  return program->run(data);
}

// Worked examples (data = 7): "*2" -> "data*2"; "mod 2" -> "data%2"; "div 2", "// 2" and "//2"
// -> "data//2"; "^2" -> "data**2"; "round" -> "round(data,0)"; "round(2)" -> "round(data,2)";
// "SQRT" and "sqrt()" -> "sqrt(data)"; "log(data)+1" stays; "data+1" -> "data+1(data)", which
// still evaluates to 8 because text after a complete expression is ignored.
std::string rewrite_math_expr(std::string_view expression) {
  // Done before the tests below, so "^2" is already "**2" when the operator branches look at it.
  const std::string shorthand = replace_all(trimmed(expression), "^", "**");
  // The word operators are recognised, and their operands taken, from this lower-cased copy.
  // Branches that use `shorthand` keep the typed case, so "*DATA" becomes "data*DATA", which does
  // not parse.
  const std::string lower = unicode_lower(shorthand);
  const auto rest_after = [](std::string_view text, std::size_t count) {
    return trimmed(text.substr(std::min(count, text.size())));
  };
  // The blank after the word is required: "mod2" falls through to the letter branch, becomes
  // "mod2(data)" and fails as an unknown function.
  if (lower.starts_with("mod ")) return "data%" + rest_after(lower, 4);
  if (lower.starts_with("div ")) return "data//" + rest_after(lower, 4);
  if (lower.starts_with("// ")) return "data//" + rest_after(lower, 3);
  if (lower.starts_with("round")) {
    std::string_view digits = trim_unicode(
        std::string_view(shorthand).substr(std::min<std::size_t>(5, shorthand.size())));
    // Parentheses are peeled off both ends, so "round 2", "round(2)" and "round(2" all leave "2",
    // and "round()" leaves nothing and gets 0 digits.
    while (!digits.empty() && (digits.front() == '(' || digits.front() == ')')) {
      digits.remove_prefix(1);
    }
    while (!digits.empty() && (digits.back() == '(' || digits.back() == ')')) {
      digits.remove_suffix(1);
    }
    digits = trim_unicode(digits);
    return digits.empty() ? "round(data,0)" : "round(data," + std::string(digits) + ")";
  }
  // Text starting with a letter and holding no "(" is taken as a bare function name. With a "("
  // but no "()" it falls through all the branches below and is returned unchanged.
  if (starts_with_letter(lower)) {
    if (lower.find('(') == std::string::npos) return trimmed(lower) + "(data)";
    if (lower.find("()") != std::string::npos) return replace_all(shorthand, "()", "(data)");
  }
  if (shorthand.starts_with("**")) return "data**" + rest_after(shorthand, 2);
  if (shorthand.starts_with("//")) return "data//" + rest_after(shorthand, 2);
  // "%" is not in this list, so "%2" stays as typed, does not parse and leaves the value alone.
  if (!shorthand.empty() && std::string_view("+-*/").find(shorthand[0]) != std::string::npos) {
    return "data" + shorthand;
  }
  return shorthand;
}

// Rewrites and parses on every call, unlike math_cells, which does so once for a whole column.
double apply_math(std::string_view expression, double x) {
  if (std::isnan(x)) return x;
  return finish_math(MathProgram::compile(rewrite_math_expr(expression)), x);
}

ColumnPtr math_cells(const Column& source, std::string_view expression) {
  // The rewrite and the parse do not depend on the row: both happen once.
  const auto program = MathProgram::compile(rewrite_math_expr(expression));
  ColumnBuilder builder(source.cells.size());
  builder.keep(source);
  for (const CellValue& cell : source.cells) {
    // Stays empty for nulls, booleans and texts that are no number; those cells are pushed through
    // unchanged.
    std::optional<double> x;
    if (cell.is_number()) {
      x = cell.number();
    } else if (cell.is_text()) {
      x = parse_number(cell.as_text());
    }
    if (!x) {
      builder.push(cell);
      continue;
    }
    // If the expression fails, this is the cell's own number, so a numeric text such as " 12 "
    // still comes out as the number 12.
    const double y = finish_math(program, *x);
    // Only a finite value is written as a real; otherwise the original cell is kept with its kind.
    builder.push(std::isfinite(y) ? CellValue::real(y) : cell);
  }
  return builder.finish();
}

// Only the first value is read. Without any value there is no expression, and the empty result
// says that no cells were made.
std::optional<ColumnPtr> math_operator_cells(const Column& column,
                                             std::span<const std::string> values) {
  if (values.empty()) return std::nullopt;
  return math_cells(column, values.front());
}

}  // namespace rend
