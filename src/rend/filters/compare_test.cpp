/*
 * Pins down how the six comparison operators and parse_cell_date read numbers, dates and cells
 * that are neither. Most operator tests hand a JSON column and an operand to testing::kept_cells
 * and compare the cells left with a JSON list, often through KeepCase tables walked by
 * expect_cases. Two tests call apply_filter directly because they need the whole table or the
 * label column. The last two take the date key on its own, first for listed cells, then for random
 * texts checked against parse_date.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "core/dates.h"
#include "core/test_tables.h"
#include "filters/engine.h"
#include "filters/test_filters.h"

namespace rend {
namespace {

struct KeepCase {
  const char* op;
  const char* cells;
  const char* operand;
  const char* kept;
};

void expect_cases(std::span<const KeepCase> cases) {
  for (const KeepCase& c : cases) {
    EXPECT_EQ(testing::kept_cells(c.op, c.cells, {c.operand}), Json::parse(c.kept))
        << c.op << " " << c.operand << " on " << c.cells;
  }
}

const char* const kNumbers = R"([1, 5, "5.0", " 7 ", "five", null, 10.5])";

TEST(CompareOperators, NumberMode) {
  // Text is trimmed and read as a number where it can be, so "5.0" equals 5 and " 7 " is greater.
  // "five" and null satisfy only not-equals. With operand -0 the cell 0 is not greater, which
  // leaves just 1.
  const KeepCase cases[] = {
      {"= equals", kNumbers, " 5 ", R"([5, "5.0"])"},
      {"!= not equals", kNumbers, "5", R"([1, " 7 ", "five", null, 10.5])"},
      {"> greater than", kNumbers, "5", R"([" 7 ", 10.5])"},
      {"< less than", kNumbers, "5", "[1]"},
      {">= greater or equals", kNumbers, "5", R"([5, "5.0", " 7 ", 10.5])"},
      {"<= less than or equals", kNumbers, "5e0", R"([1, 5, "5.0"])"},
      {"> greater than", "[-1, 0, 1]", "-0", "[1]"},
      // Digits only are a number, not a date.
      {"= equals", R"(["20240101", "2024-01-01"])", "20240101", R"(["20240101"])"},
  };
  expect_cases(cases);
}

// NaN counts as a usable number, so the other five operators keep no row instead of passing the
// table through; not-equals keeps every row, "five" and null included.
TEST(CompareOperators, NanOperandMatchesOnlyNotEquals) {
  for (const char* op : {"= equals", "> greater than", "< less than", ">= greater or equals",
                         "<= less than or equals"}) {
    EXPECT_EQ(testing::kept_cells(op, kNumbers, {"nan"}), Json::parse("[]")) << op;
  }
  EXPECT_EQ(testing::kept_cells("!= not equals", kNumbers, {"NaN"}), Json::parse(kNumbers));
}

TEST(CompareOperators, DateMode) {
  const char* const cells =
      R"(["15.03.2024", "01.01.2024", 738886, 738886.9, "2023-12-31", "soon", null])";
  // 738886 is the day number of 2024-01-01 and 738886.9 is cut to the same day, so both equal that
  // operand. "soon" and null have no day number and satisfy only not-equals.
  const KeepCase cases[] = {
      {"> greater than", cells, "2024-01-01", R"(["15.03.2024"])"},
      {"= equals", cells, "2024-01-01", R"(["01.01.2024", 738886, 738886.9])"},
      {"< less than", cells, " 2024-01-01 ", R"(["2023-12-31"])"},
      {"!= not equals", cells, "2024-01-01", R"(["15.03.2024", "2023-12-31", "soon", null])"},
      // Month first wins; day first only when the month-first reading fails.
      {"= equals", R"(["2024-01-02", "2024-02-01"])", "01/02/2024", R"(["2024-01-02"])"},
      {"= equals", R"(["2024-02-13", "13.02.2024"])", "13/02/2024",
       R"(["2024-02-13", "13.02.2024"])"},
  };
  expect_cases(cases);
}

TEST(CompareOperators, UnusableOperandLeavesTheTableUnchanged) {
  const Table table = testing::table_from_json(R"({"c": [1, 2]})");
  const std::vector<std::string> operands[] = {{"abc"}, {}, {""}, {"2024-02-30"}};
  for (const FilterOperator& op : filter_operators()) {
    // Picks the comparison operators by the symbol in their names, which no other operator name
    // contains.
    if (op.name.find_first_of("=<>") == std::string_view::npos) continue;
    for (const auto& values : operands) {
      // With an output column named, an equal result also shows that no label column was added.
      const Table result = apply_filter(table, op.name, "c", values, nullptr, "out", "t", "f");
      EXPECT_EQ(testing::table_json(result), testing::table_json(table)) << op.name;
    }
  }
}

TEST(CompareOperators, LabelsForCellsWithoutAValue) {
  const Table table = testing::table_from_json(R"({"c": [null, 3]})");
  const auto labels = [&](std::string_view op) {
    return testing::column_json(
        apply_filter(table, op, "c", std::vector<std::string>{"1"}, nullptr, "out", "t", "f"), 1);
  };
  EXPECT_EQ(labels("> greater than"), Json::parse(R"(["f", "t"])"));
  EXPECT_EQ(labels("!= not equals"), Json::parse(R"(["t", "t"])"));
}

TEST(ParseCellDate, KeysOfEveryKind) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  // Keys are cut toward zero (-2.5 gives -2), clamped to the int64 limits, and 0 for NaN.
  // 18446744073709551615 is 2^64 - 1, above the int64 maximum. A boolean has no key.
  const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
      {R"("2024-01-01")", 738886},
      {R"(" 01.01.2024 ")", 738886},
      {R"("0001-01-01")", 1},
      {R"("1970-01-01")", 719163},
      {"738886.9", 738886},
      {"-2.5", -2},
      {R"(" 12 ")", 12},
      {R"("1e300")", kMax},
      {R"("-1e300")", kMin},
      {R"("-inf")", kMin},
      {R"("nan")", 0},
      {"18446744073709551615", kMax},
      {"true", std::nullopt},
      {"null", std::nullopt},
      {R"("   ")", std::nullopt},
      {R"("2024-02-30")", std::nullopt},
      {R"("soon")", std::nullopt},
  };
  for (const auto& [cell, want] : cases) {
    const Table table = testing::column_table(std::string("[") + cell + "]");
    EXPECT_EQ(parse_cell_date(table.cell(0, 0)), want) << cell;
  }
}

// The written form "YYYY-MM-DD" is read on a fast path; it must agree with the date formats.
TEST(ParseCellDate, WrittenFormAgreesWithTheDateFormats) {
  std::mt19937 random(99);
  const char digits[] = "0123456789";
  for (int round = 0; round < 20000; ++round) {
    std::string text = "0000-00-00";
    for (std::size_t idx : {0, 1, 2, 3, 5, 6, 8, 9}) text[idx] = digits[random() % 10];
    if (round % 2 == 0) text[5] = random() % 2 ? '0' : '1';  // months mostly in range
    // A leading day digit of 0 to 3 yields more real dates; with purely random digits most rounds
    // would only compare two empty results.
    if (round % 3 == 0) text[8] = static_cast<char>('0' + random() % 4);
    const auto date = parse_date(text);
    const std::optional<std::int64_t> want =
        date ? std::optional<std::int64_t>(date_day_key(*date)) : std::nullopt;
    ASSERT_EQ(parse_cell_date(CellValue::text_ref(text)), want) << text;
  }
}

}  // namespace
}  // namespace rend
