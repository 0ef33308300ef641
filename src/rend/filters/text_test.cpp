#include <gtest/gtest.h>

#include "core/cell_text.h"
#include "core/test_tables.h"
#include "filters/engine.h"
#include "filters/test_filters.h"

namespace rend {
namespace {

struct KeepCase {
  const char* op;
  const char* cells;  // the filter column, as JSON
  std::vector<std::string> values;
  const char* kept;  // the cells of the kept rows
};

void expect_cases(std::span<const KeepCase> cases) {
  for (const KeepCase& c : cases) {
    EXPECT_EQ(testing::kept_cells(c.op, c.cells, c.values), Json::parse(c.kept))
        << c.op << " on " << c.cells;
  }
}

TEST(ListOperators, NumericModeWhenAnyCellIsANumber) {
  const KeepCase cases[] = {
      // The number cells make the mode numeric; x is no number and drops out of the list.
      {"is in", R"([10, 12, " 10 "])", {"10", "x"}, R"([10, " 10 "])"},
      {"not in", R"(["abc", 5])", {"5"}, R"(["abc"])"},
      {"is in", R"([1, 1.0, 2])", {" 1.00 "}, "[1, 1.0]"},
      {"is in", R"([0.0, -0.0])", {"0"}, "[0.0, -0.0]"},
      {"is in", "[1, 2]", {"nan"}, "[]"},
      {"not in", R"([1, null, "", true])", {"1"}, R"([null, "", true])"},
  };
  expect_cases(cases);
}

TEST(ListOperators, NumericModeWhenEveryTextReadsAsANumber) {
  const KeepCase cases[] = {
      {"is in", R"(["001", "1", null])", {"1"}, R"(["001", "1"])"},
      {"not in", R"(["001", "1", null])", {"1"}, "[null]"},
      {"is in", R"(["1e3", "  ", "1000"])", {"1000"}, R"(["1e3", "1000"])"},
      // With only empty and non-numeric values the list is empty.
      {"is in", R"(["1", "2"])", {"", "x"}, "[]"},
      {"not in", R"(["1", "2"])", {"", "x"}, R"(["1", "2"])"},
  };
  expect_cases(cases);
}

TEST(ListOperators, TextModeComparesExactTexts) {
  const KeepCase cases[] = {
      {"is in", R"(["Apple", "apple"])", {"apple"}, R"(["apple"])"},
      {"is in", R"(["a", " a", "b"])", {"a", "b"}, R"(["a", "b"])"},
      {"not in", R"(["a", "x", null])", {"a"}, R"(["x", null])"},
      // Booleans compare through their texts.
      {"is in", "[true, false, true]", {"true"}, "[true, true]"},
      {"is in", R"(["a", [1, "x"]])", {R"([1,"x"])"}, R"(["[1,\"x\"]"])"},
      {"is in", R"(["a", "b"])", {""}, "[]"},
  };
  expect_cases(cases);
}

TEST(ExactOperators, TrimAndLowerTheCell) {
  const KeepCase cases[] = {
      {"is exactly", R"(["Apple", "apple"])", {"APPLE"}, R"(["Apple", "apple"])"},
      {"is exactly", R"([" B ", "b", "bb"])", {"b"}, R"([" B ", "b"])"},
      {"not exactly", R"([" B ", "c"])", {"b"}, R"(["c"])"},
      {"is exactly", R"([12, 12.5])", {"12"}, "[12]"},
      // Full Unicode lower-casing: capital sharp s, final sigma.
      {"is exactly", R"(["ẞ", "ss"])", {"ß"}, R"(["ẞ"])"},
      {"is exactly", R"(["ΟΔΟΣ"])", {"οδος"}, R"(["ΟΔΟΣ"])"},
      {"is exactly", R"(["ΟΔΟΣ"])", {"οδοσ"}, "[]"},
      {"is exactly", R"(["a", ""])", {"", "A"}, R"(["a"])"},
  };
  expect_cases(cases);
}

TEST(AffixOperators, LowerButDoNotTrimTheCell) {
  const KeepCase cases[] = {
      {"starts with", R"([" B ", "bx", "Bar"])", {"b"}, R"(["bx", "Bar"])"},
      {"not starts with", R"([" B ", "bx"])", {"b"}, R"([" B "])"},
      {"ends with", R"(["ax", "b", "AX"])", {"x", ""}, R"(["ax", "AX"])"},
      {"not ends with", R"(["ax", "b", null])", {"x"}, R"(["b", null])"},
      {"starts with", R"(["ab", "cd", "ef"])", {"C", "e"}, R"(["cd", "ef"])"},
      {"starts with", "[120, 21]", {"12"}, "[120]"},
      // "İ" lower-cases to "i" followed by a combining dot.
      {"starts with", R"(["İx", "ix"])", {"i"}, R"(["İx", "ix"])"},
      {"ends with", R"(["ÄÖ", "ao"])", {"ö"}, R"(["ÄÖ"])"},
  };
  expect_cases(cases);
}

TEST(ContainsOperators, MatchLiterallyIgnoringCase) {
  const KeepCase cases[] = {
      {"only contains", R"(["A.B", "xa.by", "axb"])", {"a.b"}, R"(["A.B", "xa.by"])"},
      {"delete contains", R"(["A.B", "xa.by", "axb"])", {"a.b"}, R"(["axb"])"},
      {"only contains", R"(["a(b", "x*y", "z"])", {"(", "*", ""}, R"(["a(b", "x*y"])"},
      {"only contains", R"(["BÄR", "bar", "bär"])", {"ä"}, R"(["BÄR", "bär"])"},
      {"only contains", R"(["ÜBER x", "y"])", {"X"}, R"(["ÜBER x"])"},
      // The engine's case folding: k matches the Kelvin sign.
      {"only contains", R"(["\u212A", "q"])", {"k"}, R"(["\u212A"])"},
      {"only contains", R"([null, 15, "a b"])", {" "}, R"(["a b"])"},
      {"only contains", R"([null, 15, "a b"])", {"5"}, "[15]"},
      // Several ASCII needles are searched in one pass: overlapping needles, a needle inside
      // another, a failed partial match that still ends in one, letter case on both sides.
      {"only contains",
       R"(["USHERS", "hi", "sh", "xhis", "ahhE"])",
       {"he", "she", "his", "hers"},
       R"(["USHERS", "xhis", "ahhE"])"},
      {"delete contains", R"(["abcd", "xbc", "ABD", "b"])", {"bc", "abd", "Bcd"}, R"(["b"])"},
      {"only contains",
       R"(["a-b", "A_B", "[x]", "ab"])",
       {"-", "_B", "]"},
       R"(["a-b", "A_B", "[x]"])"},
      {"only contains", R"(["K", "K", "q"])", {"k", "z"}, R"(["K", "K"])"},
  };
  expect_cases(cases);
}

TEST(ContainsOperators, ARejectedPatternMatchesNothing) {
  // Invalid UTF-8 in a value makes the pattern fail to compile.
  const std::vector<std::string> values = {"\xff"};
  EXPECT_EQ(testing::kept_cells("only contains", R"(["a", "b"])", values), Json::parse("[]"));
  EXPECT_EQ(testing::kept_cells("delete contains", R"(["a", "b"])", values),
            Json::parse(R"(["a", "b"])"));
}

TEST(Lowercase, FullDefaultMapping) {
  const std::pair<const char*, const char*> cases[] = {
      {"ABC xyz", "abc xyz"}, {"ÀÉÎ", "àéî"}, {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος"}, {"İ", "i̇"}, {"", ""},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(to_lower(text), want) << text;
}

}  // namespace
}  // namespace rend
