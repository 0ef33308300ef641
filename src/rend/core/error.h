#pragma once
// The error value every fallible back-end operation returns. The message is what the user sees,
// built where the failure happens; nothing is prefixed to it on the way up.
#include <expected>
#include <string>
#include <utility>

namespace rend {

struct Error {
  std::string message;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected<Error>(Error{std::move(message)});
}

}  // namespace rend
