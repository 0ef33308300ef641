// The four date patterns, date text and day numbers.
//
// Pattern semantics: "%Y" reads one to four digits, or a sign followed by any number of digits;
// "%m" and "%d" read one or two digits; ASCII white space before each number is skipped; every
// other pattern character must match literally and the whole text must be consumed. So
// "2024-3-5" and "2024-03- 5" are 5 March 2024, while "2024-03-05x" is no date.
#include "core/dates.h"

#include <array>
#include <charconv>

#include "core/ascii.h"

namespace rend {

namespace {

constexpr std::array<std::string_view, 4> kDatePatterns = {"%Y-%m-%d", "%d.%m.%Y", "%m/%d/%Y",
                                                           "%d/%m/%Y"};
// A year needs fewer digits than this to stay far from int64 overflow in day arithmetic.
constexpr std::size_t kMaxSignedYearDigits = 12;

void skip_space(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && is_ascii_space(text[pos])) ++pos;
}

// Reads between 1 and max_digits digits at pos.
bool read_digits(std::string_view text, std::size_t& pos, std::size_t max_digits,
                 std::int64_t& value) {
  std::size_t count = 0;
  value = 0;
  while (pos < text.size() && count < max_digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++count;
  }
  return count > 0;
}

std::optional<CivilDate> parse_with(std::string_view pattern, std::string_view text) {
  std::int64_t year = 0;
  std::int64_t month = 0;
  std::int64_t day = 0;
  std::size_t pos = 0;
  for (std::size_t pat = 0; pat < pattern.size(); ++pat) {
    if (pattern[pat] != '%') {
      if (pos >= text.size() || text[pos] != pattern[pat]) return std::nullopt;
      ++pos;
      continue;
    }
    const char field = pattern[++pat];
    skip_space(text, pos);
    if (field == 'Y') {
      if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        const bool negative = text[pos] == '-';
        ++pos;
        const std::size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
        if (pos == start || pos - start > kMaxSignedYearDigits) return std::nullopt;
        std::from_chars(text.data() + start, text.data() + pos, year);
        if (negative) year = -year;
      } else if (!read_digits(text, pos, 4, year)) {
        return std::nullopt;
      }
    } else if (!read_digits(text, pos, 2, field == 'm' ? month : day)) {
      return std::nullopt;
    }
  }
  if (pos != text.size()) return std::nullopt;
  if (!is_calendar_date(year, month, day)) return std::nullopt;
  return CivilDate{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

}  // namespace

std::optional<CivilDate> parse_date(std::string_view text) {
  for (const std::string_view pattern : kDatePatterns) {
    if (auto date = parse_with(pattern, text)) return date;
  }
  return std::nullopt;
}

std::string format_date(const CivilDate& date) {
  std::string out;
  std::int64_t year = date.year;
  if (year < 0 || year > 9999) out += year < 0 ? '-' : '+';
  const std::uint64_t magnitude =
      year < 0 ? static_cast<std::uint64_t>(-(year + 1)) + 1 : static_cast<std::uint64_t>(year);
  char digits[24];
  const auto result = std::to_chars(digits, digits + sizeof digits, magnitude);
  for (auto width = result.ptr - digits; width < 4; ++width) out += '0';
  out.append(digits, result.ptr);
  out += '-';
  out += static_cast<char>('0' + date.month / 10);
  out += static_cast<char>('0' + date.month % 10);
  out += '-';
  out += static_cast<char>('0' + date.day / 10);
  out += static_cast<char>('0' + date.day % 10);
  return out;
}

// Days from civil, proleptic Gregorian (era-based, exact for any int64 year we accept).
std::int64_t day_number(const CivilDate& date) {
  const std::int64_t year = date.year - (date.month <= 2 ? 1 : 0);
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yoe = year - era * 400;
  const std::int64_t mp = (static_cast<std::int64_t>(date.month) + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + static_cast<std::int64_t>(date.day) - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CivilDate date_from_day_number(std::int64_t days) {
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const std::int64_t doe = days - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  return CivilDate{year, static_cast<unsigned>(month), static_cast<unsigned>(day)};
}

}  // namespace rend
