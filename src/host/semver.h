#pragma once
// Semantic versions (MAJOR.MINOR.PATCH[-PRERELEASE][+BUILD]) and their precedence.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "result.h"

namespace host {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;  // "" for a release; build metadata is dropped (it has no precedence)

  static Result<SemVer> parse(std::string_view text);
  std::string text() const;
  // Precedence: numbers first; a pre-release is older than its release ("1.0.0-rc.1" <
  // "1.0.0"); pre-release fields compare numerically when both are numbers, else as text.
  std::strong_ordering operator<=>(const SemVer& other) const;
  bool operator==(const SemVer& other) const { return (*this <=> other) == 0; }
};

}  // namespace host
