/*
 * Checks date reading, the calendar rules, date text and day numbers against fixed tables. Parsing
 * is tested through parse_date as a whole, so a case shows which of the ordered patterns wins as
 * well as what is accepted. Day numbers are compared with known dates first and then sent to a
 * date and back.
 */
#include "core/dates.h"

#include <gtest/gtest.h>

namespace rend {
namespace {

TEST(ParseDate, Patterns) {
  struct Case {
    std::string text;
    std::optional<CivilDate> want;
  };
  // "03/05/2024" fits both slash patterns and month first wins, giving 5 March; "13/05/2024" fails
  // there on month 13 and falls through to day first. "12345-01-01" has no sign, so the year stops
  // after four digits and the 5 is not the expected "-".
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
  // 1900 and 2100 are centuries that 400 does not divide. The years 0 and -400 check that the
  // remainder tests also hold at zero and below.
  const Case cases[] = {{1900, kCommon}, {2000, kLeap}, {2023, kCommon}, {2024, kLeap},
                        {2100, kCommon}, {-400, kLeap}, {-1, kCommon},   {0, kLeap}};
  for (const Case& c : cases) {
    EXPECT_EQ(is_leap_year(c.year), c.days[1] == 29) << c.year;
    for (unsigned month = 1; month <= 12; ++month) {
      const unsigned last = c.days[month - 1];
      EXPECT_EQ(days_in_month(c.year, month), last) << c.year << "-" << month;
      EXPECT_TRUE(is_calendar_date(c.year, month, last)) << c.year << "-" << month;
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
  EXPECT_EQ(format_date({12345, 1, 2}), "+12345-01-02");
  EXPECT_EQ(format_date({-44, 3, 15}), "-0044-03-15");
  EXPECT_EQ(day_number({1970, 1, 1}), 0);
  // 1 March 2000 begins a 400-year era in day_number: 5 * 146097 - 719468 = 11017.
  EXPECT_EQ(day_number({2000, 3, 1}), 11017);
  EXPECT_EQ(day_number({1969, 12, 31}), -1);
  // -800000 stays negative even after 719468 is added, so it needs the era division that rounds
  // down. -1 and 0 lie on either side of the epoch, and 59 is 1 March 1970.
  for (const std::int64_t days : {-800000, -1, 0, 59, 60, 11017, 2932896}) {
    EXPECT_EQ(day_number(date_from_day_number(days)), days);
  }
}

}  // namespace
}  // namespace rend
