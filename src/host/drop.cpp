/*
 * Turns dropped URI text into local paths, with no state kept between calls. paths_from_uri_list
 * cuts and trims the lines; local_path gives a line's decoded path or nothing. A line that gives
 * nothing is left out without an error.
 */
#include "drop.h"

#include <optional>

#include "percent.h"
#include "rend/core/ascii.h"
#include "rend/core/file_io.h"

namespace host {
namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kLocalHost = "localhost";

std::optional<std::string> local_path(std::string_view uri) {
  if (!rend::starts_with_ignoring_ascii_case(uri, kFileScheme)) return std::nullopt;
  uri.remove_prefix(kFileScheme.size());
  auto slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = uri.substr(0, slash);
  if (!authority.empty() && !rend::starts_with_ignoring_ascii_case(authority, kLocalHost))
    return std::nullopt;
  // The prefix test above also lets "localhostile" through; with the length equal too, only
  // "localhost" itself, in any letter case, remains.
  if (!authority.empty() && authority.size() != kLocalHost.size()) return std::nullopt;
  std::string_view path = uri.substr(slash);
  // Cut before decoding, so that "%23" and "%3F" stay in the file name as "#" and "?".
  path = path.substr(0, path.find_first_of("?#"));
  // An encoded NUL would cut the path short at every file call: such an entry names no file.
  auto decoded = percent_decode(path);
  if (!decoded || rend::has_nul(*decoded)) return std::nullopt;
  return decoded;
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    auto end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    // Without a final LF, end is npos and end + 1 would wrap to 0: nothing would be removed and
    // the loop would not end.
    uri_list.remove_prefix(end == std::string_view::npos ? uri_list.size() : end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\0')) {
      line.remove_suffix(1);
    }
    if (line.empty() || line.front() == '#') continue;
    if (auto path = local_path(line)) paths.push_back(std::move(*path));
  }
  return paths;
}

}  // namespace host
