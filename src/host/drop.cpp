#include "drop.h"

#include <optional>

#include "rend/core/ascii.h"

namespace host {
namespace {

constexpr std::string_view kFileScheme = "file://";
constexpr std::string_view kLocalHost = "localhost";

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// "%41b" gives "Ab"; a bad escape or an encoded NUL gives nothing.
std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t idx = 0; idx < text.size(); ++idx) {
    if (text[idx] != '%') {
      out += text[idx];
      continue;
    }
    if (idx + 2 >= text.size()) return std::nullopt;
    int high = hex_value(text[idx + 1]);
    int low = hex_value(text[idx + 2]);
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    idx += 2;
  }
  return out;
}

std::optional<std::string> local_path(std::string_view uri) {
  if (!rend::starts_with_ignoring_ascii_case(uri, kFileScheme)) return std::nullopt;
  uri.remove_prefix(kFileScheme.size());
  auto slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  std::string_view authority = uri.substr(0, slash);
  if (!authority.empty() && !rend::starts_with_ignoring_ascii_case(authority, kLocalHost))
    return std::nullopt;
  if (!authority.empty() && authority.size() != kLocalHost.size()) return std::nullopt;
  std::string_view path = uri.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  return percent_decode(path);
}

}  // namespace

std::vector<std::string> paths_from_uri_list(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    auto end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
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
