// Number formats that make a number a date-time, and the text decoding shared by the readers.
#include <cmath>

#include "workbook/reader.h"

namespace rend {
namespace {

// "[h]", "[mm]", "[ss]": elapsed-time markers, the only brackets that make a format a time.
bool is_elapsed_time_bracket(std::string_view inside) {
  if (inside.empty()) return false;
  const char first = ascii_lower(inside.front());
  if (first != 'h' && first != 'm' && first != 's') return false;
  for (char ch : inside) {
    if (ascii_lower(ch) != first) return false;
  }
  return true;
}

}  // namespace

bool is_date_format_code(std::string_view code) {
  std::size_t pos = 0;
  while (pos < code.size()) {
    const char ch = code[pos];
    switch (ch) {
      case '"': {  // quoted literal text
        const std::size_t close = code.find('"', pos + 1);
        if (close == std::string_view::npos) return false;
        pos = close + 1;
        continue;
      }
      case '\\':  // escaped character
      case '_':   // space as wide as the next character
      case '*':   // repeat the next character
        pos += 2;
        continue;
      case '[': {  // colour, condition, locale, or elapsed time
        const std::size_t close = code.find(']', pos + 1);
        if (close == std::string_view::npos) return false;
        if (is_elapsed_time_bracket(code.substr(pos + 1, close - pos - 1))) return true;
        pos = close + 1;
        continue;
      }
      default:
        break;
    }
    switch (ascii_lower(ch)) {
      case 'd':
      case 'm':
      case 'y':
      case 'h':
      case 's':
        return true;
      default:
        break;
    }
    ++pos;
  }
  return false;
}

bool is_builtin_date_format(std::uint32_t format_id) {
  return (format_id >= 14 && format_id <= 22) || (format_id >= 27 && format_id <= 36) ||
         (format_id >= 45 && format_id <= 47) || (format_id >= 50 && format_id <= 58);
}

std::vector<bool> date_styles_from_formats(const std::vector<std::uint32_t>& style_formats,
                                           const std::map<std::uint32_t, std::string>& custom) {
  std::vector<bool> dates;
  dates.reserve(style_formats.size());
  for (const std::uint32_t format_id : style_formats) {
    const auto found = custom.find(format_id);
    dates.push_back(found != custom.end() ? is_date_format_code(found->second)
                                          : is_builtin_date_format(format_id));
  }
  return dates;
}

WorkbookCell number_cell(double value, bool date_format) {
  if (date_format && std::isfinite(value)) return WorkbookCell::make_date_time(value);
  return WorkbookCell::make_float(value);
}

WorkbookCell integer_cell(std::int64_t value, bool date_format) {
  if (date_format) return WorkbookCell::make_date_time(static_cast<double>(value));
  return WorkbookCell::make_integer(value);
}

}  // namespace rend
