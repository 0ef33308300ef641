/*
 * Checks the column rules and the cell helpers they rest on: values written as text, number and
 * date parsing, type inference, coercion, projection, constant columns and the preview. Most tests
 * walk a list of inputs with their expected results and name the input when one fails. Columns go
 * in as JSON lists through column_table, and cells_json turns them back into JSON, so that results
 * can be compared as dumped text.
 */
#include "core/table.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <random>

#include "core/test_tables.h"

namespace rend {
namespace {

// A one-column table from a JSON list: strings become text cells, numbers keep their form.
Table column_table(const Json& cells, std::string name = "c") {
  Table table;
  // add_column leaves row_count alone, so it is set here from the list.
  table.row_count = cells.size();
  table.add_column(std::move(name), testing::column_from_json(cells));
  return table;
}

// The way back from column_table. Callers compare the dump rather than the values, because its
// text tells an integer 1 from a real 1.0.
Json cells_json(const Table& table, std::size_t col_idx = 0) {
  Json out = Json::array();
  for (const CellValue& cell : table.column(col_idx).cells) out.push_back(cell_to_json(cell));
  return out;
}

TEST(ValueToText, EveryKind) {
  struct Case {
    CellValue cell;
    std::string want;
  };
  // Text and JSON cells refer to storage that their column owns, so `stored` has to live as long
  // as the cases that copy its cells.
  ColumnBuilder keep;
  keep.push_json(Json::parse(R"([1,"x"])"));
  keep.push_text(" a b ");
  const ColumnPtr stored = keep.finish();
  // The same literal, 18446744073709551615, keeps all its digits as a uint, but as a real it
  // rounds to 2^64 and is written with 17 digits and zeros. 2^64 - 2048 is the largest double
  // below that limit and still gets its exact digits.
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
      // From 2^64 up: the shortest digits, written out positionally.
      {CellValue::real(18446744073709551615.0), "18446744073709552000"},
      {CellValue::real(-0x1p64), "-18446744073709552000"},
      {CellValue::real(0x1p64 - 2048), "18446744073709549568"},
      {CellValue::real(1.7976931348623157e308), std::string("17976931348623157").append(292, '0')},
      {CellValue::real(-1e300), std::string("-1").append(300, '0')},
      {CellValue::real(0.000001), "0.000001"},
      {CellValue::real(1.5e-7), "0.00000015"},
      {CellValue::real(-0.0), "-0"},
      {CellValue::real(-42.0), "-42"},
      {CellValue::real(0.30000000000000004), "0.30000000000000004"},
      {stored->cells[0], R"([1,"x"])"},
      {stored->cells[1], " a b "},
  };
  for (const Case& c : cases) EXPECT_EQ(value_to_text(c.cell), c.want);
  // Numeric coercion relies on this: a text such as "nan" or "1e400" parses, and real() then makes
  // the cell null.
  EXPECT_TRUE(CellValue::real(std::numeric_limits<double>::infinity()).is_null());
  EXPECT_TRUE(CellValue::real(std::nan("")).is_null());
}

TEST(ParseNumber, Syntax) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string text;
    std::optional<double> want;
  };
  // Numbers out of range are still numbers: 1e400 gives infinity and 1e-400 gives zero. A text
  // that only starts like a number, such as "1e" or "5%", is refused as a whole.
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
    // An ASSERT, so that the test stops here when only one side has a value; the lines below
    // dereference both.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_EQ(*got, *c.want) << c.text;
      // -0.0 and 0.0 compare equal, so only the sign bit shows that "-0" keeps its sign.
      EXPECT_EQ(std::signbit(*got), std::signbit(*c.want)) << c.text;
    }
  }
  // NaN equals nothing, itself included, so it cannot stand in the list of cases.
  EXPECT_TRUE(std::isnan(*parse_number("NaN")));
  EXPECT_EQ(*parse_number("4.9406564584124654e-324"), 4.9406564584124654e-324);
}

// Decimals of every length and point position, near the limits of exact integers, round as the
// correctly rounded conversion does.
TEST(ParseNumber, DecimalsRoundCorrectly) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937_64 random(53);
  for (int round = 0; round < 20000; ++round) {
    // 1 to 20 digits, which covers both sides of 2^53 (16 digits), the point up to which a double
    // holds every integer. Every fifth round uses nines only, to force carries when rounding.
    const std::size_t digits = 1 + random() % 20;
    std::string text = round % 3 == 0 ? "-" : "";
    for (std::size_t idx = 0; idx < digits; ++idx) {
      text += static_cast<char>('0' + (round % 5 == 0 ? 9 : random() % 10));
    }
    // The offset counts from the end and is at most `digits`, so the point never lands before the
    // sign: "-123" with offset 3 becomes "-.123", with offset 0 "-123.".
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
    // A negative count means that the text has no such form, so there is nothing to write back.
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
  // The -1 cases are texts that fixed notation would not reproduce: a plus sign, padding zeros, a
  // bare point, an exponent. Others lose digits: 1234567890123456.7 is stored as ...456.75, which
  // one decimal writes as .8, and twenty nines round to 1e20.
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
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->fraction_digits, c.fraction_digits) << c.text;
  }
  EXPECT_FALSE(parse_number_and_form("1,5").has_value());
}

TEST(ParseDate, Patterns) {
  struct Case {
    std::string text;
    std::optional<CivilDate> want;
  };
  // With slashes the month comes first, so 05/03/2024 is 3 May; 13/05/2024 can only be read day
  // first, and 13/13/2024 not at all. A leading space passes but a trailing one does not, and a
  // year of five digits needs a sign.
  const Case cases[] = {
      {"2024-03-05", CivilDate{2024, 3, 5}},
      {"05.03.2024", CivilDate{2024, 3, 5}},
      {"03/05/2024", CivilDate{2024, 3, 5}},
      {"05/03/2024", CivilDate{2024, 5, 3}},
      {"13/05/2024", CivilDate{2024, 5, 13}},
      {"2024-3-5", CivilDate{2024, 3, 5}},
      {"2024-03- 5", CivilDate{2024, 3, 5}},
      {" 2024-03-05", CivilDate{2024, 3, 5}},
      {"2024-02-29", CivilDate{2024, 2, 29}},
      {"+12345-01-02", CivilDate{12345, 1, 2}},
      {"-44-03-15", CivilDate{-44, 3, 15}},
      {"1-1-1", CivilDate{1, 1, 1}},
      {"2023-02-29", std::nullopt},
      {"2024-02-30", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-03-05x", std::nullopt},
      {"24.03.2024 ", std::nullopt},
      {"12345-01-01", std::nullopt},
      {"2024-003-05", std::nullopt},
      {"13/13/2024", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_date(c.text), c.want) << c.text;
}

TEST(Dates, CalendarDays) {
  struct Case {
    std::int64_t year;
    std::array<unsigned, 12> days;  // January to December
  };
  constexpr std::array<unsigned, 12> kCommon = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  constexpr std::array<unsigned, 12> kLeap = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The century rule is covered both ways: 1900 and 2100 are common years, 2000 is a leap year.
  // Years 0, -1 and -400 check that it also holds at and below zero.
  const Case cases[] = {{1900, kCommon}, {2000, kLeap}, {2023, kCommon}, {2024, kLeap},
                        {2100, kCommon}, {-400, kLeap}, {-1, kCommon},   {0, kLeap}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_leap_year(c.year), c.days[1] == 29) << c.year;
    for (unsigned month = 1; month <= 12; ++month) {
      const unsigned last = c.days[month - 1];
      EXPECT_EQ(days_in_month(c.year, month), last) << c.year << "-" << month;
      EXPECT_TRUE(is_calendar_date(c.year, month, last)) << c.year << "-" << month;
      // The first day past the month's end, and day 0 below, have to be refused rather than rolled
      // over into a neighbouring month.
      EXPECT_FALSE(is_calendar_date(c.year, month, last + 1)) << c.year << "-" << month;
      EXPECT_FALSE(is_calendar_date(c.year, month, 0)) << c.year << "-" << month;
    }
    EXPECT_FALSE(is_calendar_date(c.year, 0, 1));
    EXPECT_FALSE(is_calendar_date(c.year, 13, 1));
  }
}

TEST(Dates, TextAndDayNumbers) {
  EXPECT_EQ(format_date({2024, 3, 5}), "2024-03-05");
  EXPECT_EQ(format_date({7, 1, 9}), "0007-01-09");
  // Years above 9999 are written with a plus sign, the form that parse_date requires for them.
  EXPECT_EQ(format_date({12345, 1, 2}), "+12345-01-02");
  EXPECT_EQ(format_date({-44, 3, 15}), "-0044-03-15");
  EXPECT_EQ(day_number({1970, 1, 1}), 0);
  // 30 years of 365 days plus 7 leap days make 10957 up to 1 January 2000; January and a February
  // of 29 days add 60.
  EXPECT_EQ(day_number({2000, 3, 1}), 11017);
  EXPECT_EQ(day_number({1969, 12, 31}), -1);
  // The list takes in a date before year 0, both sides of the epoch, 1 March 1970 (59) and 31
  // December 9999 (2932896).
  for (const std::int64_t days : {-800000, -1, 0, 59, 60, 11017, 2932896}) {
    EXPECT_EQ(day_number(date_from_day_number(days)), days);
  }
}

TEST(InferDtype, Rules) {
  struct Case {
    const char* cells;
    Dtype want;
  };
  // Mixtures of a date and a number appear in both orders because infer_dtype turns them down in
  // different branches: the text branch when the number comes first, the number branch when the
  // date does.
  const Case cases[] = {
      {"[]", Dtype::kBool},
      {"[true, false]", Dtype::kBool},
      {"[true, null]", Dtype::kObject},
      {"[1, -2, 2.5]", Dtype::kFloat64},
      {"[null, \" \"]", Dtype::kObject},
      {"[\" 1 \", \" 2 \", \"3.5e2\", null]", Dtype::kFloat64},
      {"[\"1\", \"x\"]", Dtype::kObject},
      {"[\"2024-03-05\", \"05.03.2024\", \"03/05/2024\"]", Dtype::kDatetime},
      {"[\"2024-03-05\", \"2024-02-30\"]", Dtype::kObject},
      {"[\"nan\", \"inf\"]", Dtype::kFloat64},
      {"[1, \"2024-03-05\"]", Dtype::kObject},
      {"[\"2024-03-05\", 1]", Dtype::kObject},
      {"[\"2024-03-05\", \"1\"]", Dtype::kObject},
      {"[1, \"2\", \"\"]", Dtype::kFloat64},
      {"[1, true]", Dtype::kObject},
  };
  for (const Case& c : cases) {
    const Table table = column_table(Json::parse(c.cells));
    EXPECT_EQ(infer_dtype(table.column(0).cells), c.want) << c.cells;
  }
}

TEST(CoerceNumericColumn, ConvertsOnlyNumericColumns) {
  struct Case {
    const char* cells;
    bool coerced;
    const char* after;
  };
  // Cells that are numbers already stay as they are, so 1 remains an integer beside the converted
  // 2.0, and a blank text stays a blank text in a numeric column. Overflowing and NaN texts become
  // null, yet the column still counts as coerced.
  const Case cases[] = {
      {R"([" 1 ", " 2 ", "3.5e2", null])", true, "[1.0, 2.0, 350.0, null]"},
      {R"(["1", "x"])", false, R"(["1", "x"])"},
      {R"(["nan", "NaN", "1e400"])", true, "[null, null, null]"},
      {R"(["007", "1e3", "+5", "-0", " "])", true, R"([7.0, 1000.0, 5.0, -0.0, " "])"},
      {R"([1, "2", null])", true, "[1, 2.0, null]"},
      {R"([true, false])", false, "[true, false]"},
      {R"([null, ""])", false, R"([null, ""])"},
  };
  for (const Case& c : cases) {
    Table table = column_table(Json::parse(c.cells));
    EXPECT_EQ(coerce_numeric_column(table, "c"), c.coerced) << c.cells;
    // Parsing and dumping the expected text evens out its spacing, while 2 and 2.0 stay different.
    EXPECT_EQ(cells_json(table).dump(), Json::parse(c.after).dump()) << c.cells;
  }
  Table table = column_table(Json::parse(R"(["1"])"));
  EXPECT_FALSE(coerce_numeric_column(table, "missing"));
}

TEST(CoerceNumericColumn, LeavesSharedCopiesAlone) {
  Table original = column_table(Json::parse(R"(["1", "2"])"));
  Table copy = clone_table(original);
  ASSERT_TRUE(coerce_numeric_column(copy, "c"));
  // The clone shares its Column with the original, so this would fail if coercion wrote into the
  // cells instead of replacing the copy's pointer.
  EXPECT_EQ(cells_json(original).dump(), R"(["1","2"])");
  EXPECT_EQ(cells_json(copy).dump(), "[1.0,2.0]");
}

TEST(Columns, ProjectAndConstant) {
  Table table = column_table(Json::parse("[1, 2]"), "A");
  // The shared pointer keeps the column alive after the temporary table it was taken from is gone.
  table.add_column("B", column_table(Json::parse(R"(["x", "y"])")).data[0]);
  const std::vector<std::string> names = {"B", "A", "B"};
  const Table projected = project_columns(table, names);
  EXPECT_EQ(projected.columns, names);
  EXPECT_EQ(projected.row_count, 2u);
  // Index 2 is the repeated "B": a name listed twice yields two columns.
  EXPECT_EQ(cells_json(projected, 2).dump(), R"(["x","y"])");

  // An existing name is replaced where it stands, so "A" is still first below, and its numbers
  // give way to the text "7".
  add_constant_column(table, "A", "7");
  EXPECT_EQ(cells_json(table, 0).dump(), R"(["7","7"])");
  add_constant_column(table, "C", "k");
  EXPECT_EQ(table.columns, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(cells_json(table, 2).dump(), R"(["k","k"])");
}

TEST(Preview, RowObjectsAndSeparators) {
  Table table = column_table(Json::parse("[1, 2]"), "A");
  table.add_column("A", column_table(Json::parse(R"(["x", "y"])")).data[0]);
  // Both names are listed under columns, but a row object has room for one "A" only, and the later
  // column's value wins.
  EXPECT_EQ(table_preview(table), R"({"columns":["A","A"],"rows":[{"A":"x"},{"A":"y"}]})");

  Json many = Json::array();
  for (int value = 1; value <= 21; ++value) many.push_back(value);
  const std::string preview = table_preview(column_table(many, "n"));
  const Json parsed = Json::parse(preview);
  // 21 rows give 23 entries: the first 10, three separators and the last 10. Entry 9 is thus row
  // 10, entry 13 is row 12, and row 11 is the only one left out.
  ASSERT_EQ(parsed["rows"].size(), 23u);
  EXPECT_EQ(parsed["rows"][9]["n"], 10);
  EXPECT_EQ(parsed["rows"][10]["n"], "...");
  EXPECT_EQ(parsed["rows"][13]["n"], 12);
  // A table without rows still lists its column names.
  EXPECT_EQ(table_preview(Table{{"a"}, {std::make_shared<Column>()}, 0}),
            R"({"columns":["a"],"rows":[]})");
}

}  // namespace
}  // namespace rend
