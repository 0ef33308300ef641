#pragma once
// Percent-decoding of the paths in URIs: "%" followed by two hexadecimal digits (either case) is
// the byte they give; every other byte stands for itself.
#include <optional>
#include <string>
#include <string_view>

namespace host {

// The decoded bytes, or nothing when a "%" is not followed by two hexadecimal digits: such text
// was not written by an encoder, and any reading of it could name a file the sender did not mean.
// An encoded NUL ("%00") is decoded like any byte; callers that need a path refuse it.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace host
