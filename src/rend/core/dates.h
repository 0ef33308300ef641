#pragma once
// Calendar dates: the four date patterns, the date text and day numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rend {

// A calendar date without time. The year may lie outside 0..9999 (a signed year in the text).
struct CivilDate {
  std::int64_t year = 1970;
  unsigned month = 1;
  unsigned day = 1;
  friend bool operator==(const CivilDate&, const CivilDate&) = default;
};

// The Gregorian calendar (proleptic): every fourth year is a leap year, except the centuries that
// 400 does not divide (1900 is none, 2000 is one).
constexpr bool is_leap_year(std::int64_t year) {
  return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}
// The days of `month` (1 to 12) in `year`.
constexpr unsigned days_in_month(std::int64_t year, unsigned month) {
  constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}
// Whether the three numbers name a day of that calendar.
constexpr bool is_calendar_date(std::int64_t year, std::int64_t month, std::int64_t day) {
  return month >= 1 && month <= 12 && day >= 1 &&
         day <= days_in_month(year, static_cast<unsigned>(month));
}

// Tries "%Y-%m-%d", "%d.%m.%Y", "%m/%d/%Y", "%d/%m/%Y" in order on the unchanged text.
std::optional<CivilDate> parse_date(std::string_view text);
// "%Y-%m-%d": at least four year digits, a sign outside 0..9999.
std::string format_date(const CivilDate& date);
// Days since 1970-01-01 (proleptic Gregorian).
std::int64_t day_number(const CivilDate& date);
CivilDate date_from_day_number(std::int64_t days);

}  // namespace rend
