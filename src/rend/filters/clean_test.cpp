/*
 * Checks the row-dropping operators and "char extract" by running each operator on a small JSON
 * column and comparing what remains with expected JSON. The cases are tables of inputs and results
 * passed to one shared checking loop. A separate test covers operands that cannot be read, where
 * the column must come back as it was.
 */
#include <gtest/gtest.h>

#include "core/test_tables.h"
#include "filters/engine.h"
#include "filters/test_filters.h"

namespace rend {
namespace {

struct KeepCase {
  const char* op;
  const char* cells;
  // Only "char extract" reads these; the delete operators ignore them.
  std::vector<std::string> values;
  const char* result;  // the filter column afterwards
};

void expect_cases(std::span<const KeepCase> cases) {
  for (const KeepCase& c : cases) {
    // The empty check guards values[0], since the delete cases carry no values.
    EXPECT_EQ(testing::kept_cells(c.op, c.cells, c.values), Json::parse(c.result))
        << c.op << " " << (c.values.empty() ? "" : c.values[0]) << " on " << c.cells;
  }
}

TEST(CleaningOperators, DropRowsByCellText) {
  // Duplicates match on exact text, so "A" and "a " stay apart from "a", yet a cell of spaces
  // counts as empty.
  const KeepCase cases[] = {
      // null and "" share the empty text, 1 and 1.0 and "1" the text 1: first of each stays.
      {"delete duplicates", R"([null, "", 1, 1.0, "1"])", {}, "[null, 1]"},
      {"delete duplicates", R"(["a", "A", "a ", "a"])", {}, R"(["a", "A", "a "])"},
      {"delete duplicates", R"([true, "true", [1], "[1]"])", {}, R"([true, "[1]"])"},
      {"delete all if duplicates", R"(["x", "y", "x"])", {}, R"(["y"])"},
      {"delete all if duplicates", R"([null, "", "z"])", {}, R"(["z"])"},
      {"delete empty cells",
       R"([0, false, "   ", null, "a", "", {}])",
       {},
       R"([0, false, "a", "{}"])"},
      {"delete non-empty cells", R"([0, false, "   ", null, "a", ""])", {}, R"(["   ", null, ""])"},
  };
  expect_cases(cases);
}

TEST(CharExtract, CutsByCodePoints) {
  // Count 0 is lopsided: left gives "", right gives the whole text. An unknown mode word cuts
  // nothing but still turns 12 into "12".
  const KeepCase cases[] = {
      {"char extract", R"(["Grüße", "ab"])", {"left:3"}, R"(["Grü", "ab"])"},
      {"char extract", R"(["Grüße", "ab"])", {"right:2"}, R"(["ße", "ab"])"},
      {"char extract", R"(["Grüße"])", {" LEFT : 2 "}, R"(["Gr"])"},
      {"char extract", R"(["Grüße"])", {"Start:4"}, R"(["Grüß"])"},
      {"char extract", R"(["Grüße"])", {"last:1"}, R"(["e"])"},
      {"char extract", R"(["Grüße", null])", {"left:0"}, R"(["", ""])"},
      {"char extract", R"(["Grüße", null])", {"right:0"}, R"(["Grüße", ""])"},
      {"char extract", R"(["Grüße", 12])", {"middle:2"}, R"(["Grüße", "12"])"},
      {"char extract", R"(["Grüße", 12])", {":2"}, R"(["Grüße", "12"])"},
      {"char extract", R"(["ab😀c"])", {"right:2"}, R"(["😀c"])"},
      {"char extract", R"(["abc"])", {"left:+2"}, R"(["ab"])"},
      {"char extract", R"(["abc"])", {"left:18446744073709551615"}, R"(["abc"])"},
      {"char extract", "[12345, -1.5, true]", {"begin:2"}, R"(["12", "-1", "tr"])"},
  };
  expect_cases(cases);
}

TEST(CharExtract, UnreadableValuesLeaveTheTableUnchanged) {
  // "left:2:3" splits at the first colon, and "2:3" is not a whole number; the long count is one
  // past the 64-bit maximum.
  for (const char* value : {"left", "left:-1", "left:1.5", "left:2:3", "left:", "left: 1 2",
                            "left:++2", "left:18446744073709551616", "left:0x2", ""}) {
    // Here 12 must stay a number, unlike with "middle:2".
    EXPECT_EQ(testing::kept_cells("char extract", "[12, \"abc\"]", {value}),
              Json::parse(R"([12, "abc"])"))
        << value;
  }
}

}  // namespace
}  // namespace rend
