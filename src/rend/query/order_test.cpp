/*
 * Checks apply_order_by first against literals written by hand, then against generated columns.
 * The fixed cases compare the sorted rows as JSON text, where 0, 0.0 and "0" differ, so the order
 * of equal keys can be seen. For generated columns there is no literal: mixed ones carry a column
 * of row numbers that is checked after the sort, and consistent ones are compared with a
 * std::stable_sort of row indexes. The generators have fixed seeds, so a failing column comes back
 * on the next run.
 */
#include "query/order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "query/test_support.h"

namespace rend {
namespace {

using testing::column_of;
using testing::json_text;
using testing::rows_text;
using testing::table_of;

TEST(ApplyOrderBy, OneColumn) {
  struct Case {
    const char* cells;
    bool descending;
    const char* expected;
  };
  // Texts that are numbers compare by value, so "100" precedes 10.5 when descending; beside a text
  // that is no number, 10 is compared as text. Descending turns the keys round but not the ties:
  // 0.0, -0.0, 0 stay in input order.
  const Case cases[] = {
      {R"([100, 9, 10])", false, R"([9, 10, 100])"},
      {R"(["100", "9", 10.5])", true, R"(["100", 10.5, "9"])"},
      {R"([10, "abc", ""])", false, R"(["", 10, "abc"])"},
      {R"([10, "abc", ""])", true, R"(["abc", 10, ""])"},
      {R"(["b", null, "B", "a"])", false, R"([null, "B", "a", "b"])"},
      {R"([true, "false", 1])", false, R"([1, "false", true])"},
      // Equal keys keep their order: -0 and 0, 1 and "1.0".
      {R"([0.0, -0.0, "1.0", 1, 0])", false, R"([0.0, -0.0, 0, "1.0", 1])"},
      {R"([0.0, -0.0, "1.0", 1, 0])", true, R"(["1.0", 1, 0.0, -0.0, 0])"},
  };
  for (const Case& c : cases) {
    const OrderBy entry{"c", c.descending};
    Result<Table> sorted = apply_order_by(column_of(c.cells), std::span(&entry, 1));
    ASSERT_TRUE(sorted);
    // The literal is a flat list, while rows_text gives rows, so each cell is wrapped: [9, 10]
    // becomes [[9],[10]].
    Json expected = Json::array();
    for (const Json& cell : Json::parse(c.expected)) expected.push_back(Json::array({cell}));
    EXPECT_EQ(rows_text(*sorted), expected.dump()) << c.cells << (c.descending ? " DESC" : "");
  }
}

TEST(ApplyOrderBy, FirstEntryDecidesTheRestBreakTies) {
  const Table table =
      table_of({"Region", "Sales Sum"}, R"([["S", 1], ["N", 5], ["S", 7], ["N", 9], ["N", 5]])");
  // Sorting by the sum first gives N9, S7, N5, N5, S1; the stable sort by region then keeps 9
  // before 5 and 7 before 1.
  const OrderBy entries[] = {{"Region", false}, {"Sales Sum", true}};
  Result<Table> sorted = apply_order_by(table, entries);
  ASSERT_TRUE(sorted);
  EXPECT_EQ(rows_text(*sorted), json_text(R"([["N",9],["N",5],["N",5],["S",7],["S",1]])"));
}

TEST(ApplyOrderBy, MissingColumnsFailFromTheLastEntry) {
  const Table empty = table_of({"a"}, "[]");
  // Both x and y are missing, and y is reported because the entries are taken from the back. The
  // table has no rows, so names must be resolved even with nothing to sort.
  const OrderBy entries[] = {{"x", false}, {"a", false}, {"y", true}};
  EXPECT_EQ(apply_order_by(empty, entries).error().message, "Order column not found: y");
  const OrderBy first_only[] = {{"x", false}, {"a", false}};
  EXPECT_EQ(apply_order_by(empty, first_only).error().message, "Order column not found: x");
}

// The comparison of mixed columns contradicts itself; the sort must still return every row once,
// and wherever it is consistent (here: the numbers among themselves) keep to it.
TEST(ApplyOrderBy, InconsistentComparisonsGiveAPermutation) {
  std::mt19937 random(7);
  // Such a pool gives cycles: 2 < 10 as numbers, "10" < "1a" and "1a" < "2" as texts.
  const char* pool[] = {"2", "10", "1a", " 5", "5", "nan", "NaN", "", "x", "-3", "1e2", " 1e2 "};
  for (int round = 0; round < 50; ++round) {
    Json cells = Json::array();
    const int count = 1 + static_cast<int>(random() % 200);
    for (int row = 0; row < count; ++row) {
      // Picks 0 to 11 index the pool, so its length and this bound must change together; 12 gives
      // null, 13 and 14 a float from -5 to 14.
      const unsigned pick = random() % 15;
      if (pick < 12)
        cells.push_back(pool[pick]);
      else if (pick == 12)
        cells.push_back(nullptr);
      else
        cells.push_back(static_cast<double>(random() % 20) - 5);
    }
    Table table = column_of(cells.dump());
    // The ids record each row's original position and, added after "c", are read back as column 1.
    ColumnBuilder ids(table.row_count);
    for (std::size_t row_idx = 0; row_idx < table.row_count; ++row_idx) {
      ids.push(CellValue::uint(row_idx));
    }
    table.add_column("id", ids.finish());
    const OrderBy entry{"c", round % 2 == 1};
    Result<Table> sorted = apply_order_by(table, std::span(&entry, 1));
    ASSERT_TRUE(sorted);
    std::vector<std::uint64_t> seen;
    for (std::size_t row_idx = 0; row_idx < sorted->row_count; ++row_idx) {
      seen.push_back(sorted->cell(row_idx, 1).as_uint());
    }
    // Once sorted, the ids must be 0, 1, 2 and so on; a row returned twice would shift them and
    // fail.
    std::sort(seen.begin(), seen.end());
    for (std::size_t row_idx = 0; row_idx < seen.size(); ++row_idx)
      ASSERT_EQ(seen[row_idx], row_idx);
  }
}

// Columns whose comparison is consistent sort exactly as a stable sort by order_by_row_less.
TEST(ApplyOrderBy, MatchesTheRowComparisonWhereConsistent) {
  std::mt19937 random(11);
  for (const char* kind : {"numbers", "texts"}) {
    for (bool descending : {false, true}) {
      Json cells = Json::array();
      for (int row = 0; row < 500; ++row) {
        // Only 60 values, -20 to 39, for 500 rows, so ties are certain and stability is tested
        // too. The cast comes before the subtraction, which would wrap in unsigned arithmetic.
        const int value = static_cast<int>(random() % 60) - 20;
        if (std::string(kind) == "numbers") {
          if (row % 3 == 0)
            cells.push_back(std::to_string(value));
          else if (row % 3 == 1)
            cells.push_back(value / 4.0);
          else
            cells.push_back(value);
        } else {
          cells.push_back(value % 2 == 0 ? nullptr : Json("k" + std::to_string(value)));
        }
      }
      const Table table = column_of(cells.dump());
      std::vector<std::size_t> expected(table.row_count);
      for (std::size_t row_idx = 0; row_idx < expected.size(); ++row_idx)
        expected[row_idx] = row_idx;
      // std::stable_sort needs a strict weak order, which is why this test keeps to columns of
      // numbers only, or of nulls and "k" texts that never parse as numbers.
      std::stable_sort(expected.begin(), expected.end(), [&](std::size_t a, std::size_t b) {
        return order_by_row_less(table, a, b, 0, descending);
      });
      const OrderBy entry{"c", descending};
      Result<Table> sorted = apply_order_by(table, std::span(&entry, 1));
      ASSERT_TRUE(sorted);
      EXPECT_EQ(rows_text(*sorted), rows_text(gather_rows(table, expected))) << kind;
    }
  }
}

}  // namespace
}  // namespace rend
