/*
 * Decides which targets a page may open and passes the accepted ones to the system's opener. A
 * target must match the configured pattern and then be a web address, a mail address or an
 * existing folder. Only the resulting address reaches the runtime, never the page's text for a
 * folder.
 */
#include "shell.h"

#include <re2/re2.h>

#include <algorithm>
#include <filesystem>

#include "../app.h"
#include "rend/core/ascii.h"

namespace host {
namespace {

bool has_control_or_space(std::string_view text) {
  return std::ranges::any_of(text, [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would count
    // as control characters.
    auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

std::string file_uri(const std::filesystem::path& folder) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : folder.string()) {
    if (rend::is_ascii_alphanumeric(static_cast<char>(c)) || c == '/' || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      uri.push_back(static_cast<char>(c));
    } else {
      // Works on bytes: a space (0x20) becomes %20, and a two-byte UTF-8 letter becomes two
      // escapes.
      uri += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return uri;
}

std::string refusal(std::string_view target) {
  return "Cannot open \"" + std::string(target) +
         "\": only web addresses (http, https, mailto) and existing folders can be opened";
}

}  // namespace

Result<std::string> shell_open_uri(std::string_view target, std::string_view open_pattern) {
  RE2 pattern(open_pattern);
  if (!pattern.ok()) return fail("The configured open pattern is not a valid regular expression");
  // The pattern can only narrow the choice, because the checks below still apply to a target that
  // matches.
  if (!RE2::FullMatch(target, pattern)) return fail(refusal(target));
  if (rend::starts_with_ignoring_ascii_case(target, "http://") ||
      rend::starts_with_ignoring_ascii_case(target, "https://")) {
    auto rest = target.substr(target.find("//") + 2);
    if (rest.empty() || rest.front() == '/' || has_control_or_space(target)) {
      return fail(refusal(target));
    }
    return std::string(target);
  }
  if (rend::starts_with_ignoring_ascii_case(target, "mailto:")) {
    // "mailto:" alone is 7 characters long and names no recipient.
    if (target.size() == 7 || has_control_or_space(target)) return fail(refusal(target));
    return std::string(target);
  }
  std::filesystem::path folder(target);
  std::error_code error;
  // The overload with an error code returns false for a path that cannot be examined, where the
  // other would throw.
  if (folder.is_absolute() && std::filesystem::is_directory(folder, error)) {
    return file_uri(folder.lexically_normal());
  }
  return fail(refusal(target));
}

namespace {

class ShellService final : public TableService<ShellService> {
 public:
  static constexpr std::string_view kName = "shell";

 private:
  void open(App& app, std::unique_ptr<Invoke> invoke) {
    auto path = invoke->text_arg("path");
    if (!path) return invoke->reject(path.error());
    // A null "with" counts as not given; any other value is refused rather than ignored.
    if (auto with = invoke->args().find("with"); with != invoke->args().end() && !with->is_null()) {
      return invoke->reject("Opening with a chosen program is not supported");
    }
    auto uri = shell_open_uri(*path, app.context().config.shell.open);
    if (!uri) return invoke->reject(uri.error());
    auto opened = app.runtime().open_uri(*uri);
    if (!opened) return invoke->reject(opened.error());
    invoke->resolve(nullptr);
  }

 public:
  static constexpr CommandDef<ShellService> kCommands[] = {{"open", &ShellService::open}};
};

}  // namespace

std::unique_ptr<Service> make_shell_service() { return std::make_unique<ShellService>(); }

}  // namespace host
