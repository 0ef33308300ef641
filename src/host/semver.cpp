/*
 * Parses version texts strictly and orders them by precedence. Parsing strips the "v" and the
 * build part, cuts off the pre-release, then reads exactly three numbers. The pre-release stays
 * one text and is split into fields only when two versions are compared.
 */
#include "semver.h"

#include <charconv>
#include <tuple>
#include <vector>

namespace host {
namespace {

// `whole` is passed along only so that the error quotes the full version and not the single field.
Result<std::uint64_t> parse_number(std::string_view field, std::string_view whole) {
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (field.empty() || error != std::errc() || end != field.data() + field.size() ||
      (field.size() > 1 && field.front() == '0')) {
    return fail("Invalid version \"" + std::string(whole) + "\"");
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = text.find(separator, start);
    // For the last part `end` is npos; the count is then too large and substr clamps it to the
    // rest. Empty parts are kept, so "1..0" gives three.
    parts.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  std::string_view core = text;
  if (!core.empty() && core.front() == 'v') core.remove_prefix(1);
  // The build part goes first, so a dash inside it, as in "1.0.0+a-b", does not start a
  // pre-release.
  core = core.substr(0, core.find('+'));
  std::string_view pre;
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    if (pre.empty()) return fail("Invalid version \"" + std::string(text) + "\"");
  }
  auto fields = split(core, '.');
  if (fields.size() != 3) return fail("Invalid version \"" + std::string(text) + "\"");
  SemVer version;
  std::uint64_t* targets[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t idx = 0; idx < 3; ++idx) {
    auto number = parse_number(fields[idx], text);
    if (!number) return std::unexpected(number.error());
    *targets[idx] = *number;
  }
  version.pre = std::string(pre);
  return version;
}

std::string SemVer::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  return out;
}

std::strong_ordering SemVer::operator<=>(const SemVer& other) const {
  if (auto order =
          std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch);
      order != 0) {
    return order;
  }
  // true ranks above false, so the side without a pre-release is greater, and two releases are
  // equal.
  if (pre.empty() || other.pre.empty()) return pre.empty() <=> other.pre.empty();
  auto mine = split(pre, '.');
  auto theirs = split(other.pre, '.');
  for (std::size_t idx = 0; idx < mine.size() && idx < theirs.size(); ++idx) {
    bool mine_number = all_digits(mine[idx]);
    bool their_number = all_digits(theirs[idx]);
    if (mine_number && their_number) {
      // Fewer digits rank lower, 2 before 10, and equal lengths fall through to the text
      // comparison. Nothing is converted, so long numbers cannot overflow.
      if (auto order = mine[idx].size() <=> theirs[idx].size(); order != 0) return order;
    } else if (mine_number != their_number) {
      return mine_number ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    if (auto order = mine[idx].compare(theirs[idx]) <=> 0; order != 0) return order;
  }
  // All shared fields are equal here, so "alpha" comes before "alpha.1".
  return mine.size() <=> theirs.size();
}

}  // namespace host
