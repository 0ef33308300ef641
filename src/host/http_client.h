#pragma once
// HTTPS GET with libcurl, for the updater. Plain http is refused, except to 127.0.0.1 when the
// caller allows it (tests only).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "result.h"

namespace host {

// A transfer that receives less than `min_bytes` in `seconds` has stalled and is given up; one
// that keeps arriving, however slowly, is never cut off.
struct StallLimit {
  long seconds = 60;
  std::size_t min_bytes = 1024;
};

struct HttpGetOptions {
  bool allow_loopback_http = false;
  std::size_t max_bytes = 512u << 20;
  long connect_timeout_seconds = 30;
  StallLimit stall;
  // Called once before the first chunk, with the announced length when there is one.
  std::function<void(std::optional<std::uint64_t> content_length)> on_start;
  // Called for every chunk received.
  std::function<void(std::size_t chunk_length)> on_chunk;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

Result<HttpResponse> http_get(const std::string& url, const HttpGetOptions& options);

// True for "https://…", and for "http://127.0.0.1[:port]/…" when `allow_loopback_http`.
bool url_allowed(std::string_view url, bool allow_loopback_http);

}  // namespace host
