#pragma once
// The host's error value: a message for the user or the page, built where the failure happens.
#include <expected>
#include <string>

namespace host {

template <typename T>
using Result = std::expected<T, std::string>;

inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace host
