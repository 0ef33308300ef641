#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/cell_text.h"
#include "core/test_tables.h"
#include "filters/engine.h"

namespace rend {
namespace {

using testing::column_json;
using testing::table_from_json;

Json sorted_cells(std::string_view cells, bool ascending) {
  return column_json(sort_rows_by_column(testing::column_table(cells), "c", ascending), 0);
}

TEST(SortRowsByColumn, OrdersByTheColumnsKinds) {
  struct Case {
    const char* cells;
    bool ascending;
    const char* want;
  };
  const Case cases[] = {
      // Blanks go last in both directions and keep their order.
      {R"([3, "", 1, null, 2])", true, R"([1, 2, 3, "", null])"},
      {R"([3, "", 1, null, 2])", false, R"([3, 2, 1, "", null])"},
      // Letter case does not order texts; equal ones keep their order.
      {R"(["b", "A", "a"])", true, R"(["A", "a", "b"])"},
      {R"(["b", "A", "a"])", false, R"(["b", "A", "a"])"},
      // Texts alike in their first eight bytes are told apart by the rest.
      {R"(["abcdefghij2", "ABCDEFGHIJ1", "abcdefgh", "abcdefghij1"])", true,
       R"(["abcdefgh", "ABCDEFGHIJ1", "abcdefghij1", "abcdefghij2"])"},
      {R"(["abcdefghij2", "ABCDEFGHIJ1", "abcdefgh", "abcdefghij1"])", false,
       R"(["abcdefghij2", "ABCDEFGHIJ1", "abcdefghij1", "abcdefgh"])"},
      // Dates by their day, not their text.
      {R"(["02.01.2024", "2024-01-01"])", true, R"(["2024-01-01", "02.01.2024"])"},
      {R"(["01.01.2025", "2024-12-31", "  ", "2024-06-01"])", false,
       R"(["01.01.2025", "2024-12-31", "2024-06-01", "  "])"},
      // Numeric texts in a text column compare as numbers with each other.
      {R"(["10", "9", "abc"])", true, R"(["9", "10", "abc"])"},
      // A numeric column is converted by the sort.
      {R"(["2", "10", "1"])", true, "[1.0, 2.0, 10.0]"},
      {R"(["2", " ", "1"])", false, R"([2.0, 1.0, " "])"},
      {R"(["é", "f", "E"])", true, R"(["E", "f", "é"])"},
      {R"([true, false, true])", true, "[false, true, true]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sorted_cells(c.cells, c.ascending), Json::parse(c.want))
        << c.cells << (c.ascending ? " asc" : " desc");
  }
}

TEST(SortRowsByColumn, MovesWholeRowsAndLeavesMissingColumnsAlone) {
  const Table table = table_from_json(R"({"k": [2, 1, 2, 1], "v": ["a", "b", "c", "d"]})");
  EXPECT_EQ(testing::table_json(sort_rows_by_column(table, "k", true)),
            Json::parse(R"({"k": [1, 1, 2, 2], "v": ["b", "d", "a", "c"]})"));
  EXPECT_EQ(testing::table_json(sort_rows_by_column(table, "K", true)), testing::table_json(table));
}

TEST(ColumnSortLess, PairsAcrossKinds) {
  const Table table = testing::column_table(
      R"([700000, "2000-01-01", 10, "apple", "5x", 9, "", null, "Apple", "nan"])");
  const auto cell = [&](std::size_t row_idx) { return table.cell(row_idx, 0); };
  struct Case {
    std::size_t a, b;
    bool ascending, want;
  };
  const Case cases[] = {
      {0, 1, true, true},  // a number against a date: by date key, 700000 < 730120
      {2, 3, true, true},  // a number against plain text: by text, "10" < "apple"
      {2, 4, true, true},  // "10" < "5x"
      {4, 5, true, true},  // "5x" < "9": not a strict weak order together with 9 < 10
      {5, 2, true, true},  {5, 2, false, false}, {2, 5, false, true},
      {6, 2, true, false},  // blanks last in both directions
      {2, 6, false, true}, {6, 7, true, false},  {7, 6, true, false},
      {3, 8, true, false}, {8, 3, true, false},  // equal after lower-casing
      {9, 2, true, false}, {2, 9, true, false},  // NaN compares equal to numbers
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column_sort_less(cell(c.a), cell(c.b), c.ascending), c.want)
        << c.a << " vs " << c.b << (c.ascending ? " asc" : " desc");
  }
}

// Random columns mixing numbers, numeric texts, dates, words and blanks: the comparison is not a
// strict weak order on them, yet every row must come back exactly once with blanks last; on
// columns where it is one (numbers only), the order must equal std::stable_sort's.
TEST(SortRowsByColumn, SoundOnMixedColumns) {
  const char* const pool[] = {R"(9)",     R"(10)",           R"("10")", R"("5x")",   R"("abc")",
                              R"("ABC")", R"("2024-01-01")", R"("")",   R"(null)",   R"(" ")",
                              R"(-3.5)",  R"("nan")",        R"(true)", R"("1e400")"};
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    const std::size_t rows = 1 + random() % 90;
    Json cells = Json::array();
    Json ids = Json::array();
    for (std::size_t row_idx = 0; row_idx < rows; ++row_idx) {
      cells.push_back(Json::parse(pool[random() % std::size(pool)]));
      ids.push_back(row_idx);
    }
    const Table table = table_from_json(Json{{"c", cells}, {"row", ids}}.dump());
    for (bool ascending : {true, false}) {
      const Table sorted = sort_rows_by_column(table, "c", ascending);
      std::vector<std::uint64_t> seen;
      bool blank_seen = false;
      for (std::size_t row_idx = 0; row_idx < rows; ++row_idx) {
        seen.push_back(sorted.cell(row_idx, 1).as_uint());
        const CellValue& cell = sorted.cell(row_idx, 0);
        const bool blank = cell.is_null() || (cell.is_text() && is_blank(cell.as_text()));
        EXPECT_FALSE(blank_seen && !blank) << cells.dump();
        blank_seen = blank_seen || blank;
      }
      std::sort(seen.begin(), seen.end());
      for (std::size_t idx = 0; idx < rows; ++idx) ASSERT_EQ(seen[idx], idx) << cells.dump();
    }
  }
}

// Columns of one kind (numbers, dates or plain texts, with blanks) are ordered by a strict weak
// order: the result must be exactly std::stable_sort's with column_sort_less.
TEST(SortRowsByColumn, MatchesStableSortOnStrictWeakOrders) {
  const std::vector<std::vector<const char*>> pools = {
      {"3", "-0.0", "0", "2.5", "-7", "1e3", R"(" 4 ")", "null", R"("")", "18446744073709551615"},
      {R"("2024-01-01")", R"("01.02.2024")", R"("12/31/2023")", R"("31/12/2023")", R"(" ")",
       R"("1999-12-31")", "null", R"("2024-01-01")"},
      {R"("b")", R"("A")", R"("a")", R"("Äb")", R"("äa")", R"("ΣΑΣ")", R"("σας")", R"("")", "true",
       R"("z ")", R"(" z")", "null", "[1]"},
  };
  std::mt19937 random(777);
  for (const auto& pool : pools) {
    for (int round = 0; round < 12; ++round) {
      const std::size_t rows = 1 + random() % 80;
      Json cells = Json::array();
      Json ids = Json::array();
      for (std::size_t row_idx = 0; row_idx < rows; ++row_idx) {
        cells.push_back(Json::parse(pool[random() % pool.size()]));
        ids.push_back(row_idx);
      }
      const Table table = table_from_json(Json{{"c", cells}, {"row", ids}}.dump());
      for (bool ascending : {true, false}) {
        const Table sorted = sort_rows_by_column(table, "c", ascending);
        // The reference sorts the converted column the sort itself works on.
        Table converted = table;
        coerce_numeric_column(converted, "c");
        std::vector<std::size_t> want(rows);
        for (std::size_t idx = 0; idx < rows; ++idx) want[idx] = idx;
        std::stable_sort(want.begin(), want.end(), [&](std::size_t a, std::size_t b) {
          return column_sort_less(converted.cell(a, 0), converted.cell(b, 0), ascending);
        });
        for (std::size_t row_idx = 0; row_idx < rows; ++row_idx) {
          ASSERT_EQ(sorted.cell(row_idx, 1).as_uint(), want[row_idx]) << cells.dump();
        }
      }
    }
  }
}

}  // namespace
}  // namespace rend
