/*
 * Performs one blocking GET through libcurl and returns the status with the whole body in memory.
 * http_get checks the URL, sets up a curl handle and keeps a Transfer on its stack; while
 * curl_easy_perform runs, curl calls on_data and on_progress with that Transfer. A callback that
 * wants to end the transfer sets a flag in it and returns a value that curl takes as an abort.
 * After the transfer http_get reads those flags before curl's own result code, so that the error
 * names the real cause. A response with an error status, such as 404, still counts as a result.
 */
#include "http_client.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// Both pointers are borrowed: the options and the curl handle must outlive the transfer.
struct Transfer {
  const HttpGetOptions* options;
  CURL* curl;
  std::string body;
  bool started = false;
  bool too_large = false;
  bool stalled = false;
  // The stall watch: when the current window began and how many bytes had arrived by then.
  Clock::time_point window_start = Clock::now();
  // A running total, not a count within the window: on_progress subtracts it from curl's total.
  curl_off_t window_bytes = 0;
};

bool success_status(CURL* curl) {
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status < 300;
}

// Progress is reported for a successful response only, not for an error page.
void start_once(Transfer& transfer) {
  // An error status leaves `started` false, which also keeps on_chunk silent in on_data.
  if (transfer.started || !success_status(transfer.curl)) return;
  transfer.started = true;
  if (!transfer.options->on_start) return;
  // curl gives -1 when the server announced no length, and that becomes nullopt; an announced
  // length of 0 is passed on as 0.
  curl_off_t length = -1;
  curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  transfer.options->on_start(length >= 0 ? std::optional<std::uint64_t>(length) : std::nullopt);
}

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  // Tested before appending, so the body never grows past the limit. With max_bytes 10 and 8 bytes
  // held, a chunk of 2 is kept and a chunk of 3 ends the transfer, because curl treats a returned
  // count other than `bytes` as a write error.
  if (transfer.body.size() + bytes > transfer.options->max_bytes) {
    transfer.too_large = true;
    return 0;
  }
  // Must come before on_chunk, so that the caller hears of the start and the length first.
  start_once(transfer);
  transfer.body.append(data, bytes);
  if (transfer.started && transfer.options->on_chunk) transfer.options->on_chunk(bytes);
  return bytes;
}

// curl calls this at least once a second while a transfer runs, also when nothing arrives. A new
// window starts whenever `min_bytes` have arrived since the current one began; a window that
// lasts `seconds` without them ends the transfer.
int on_progress(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  const StallLimit& limit = transfer.options->stall;
  Clock::time_point now = Clock::now();
  // With min_bytes 1024 and a window that began at 5000 bytes, a total of 6024 opens the next
  // window.
  if (received - transfer.window_bytes >= static_cast<curl_off_t>(limit.min_bytes)) {
    transfer.window_start = now;
    transfer.window_bytes = received;
    return 0;
  }
  // The first window begins when the Transfer is built, so time spent connecting counts towards
  // it.
  if (now - transfer.window_start >= std::chrono::seconds(limit.seconds)) {
    transfer.stalled = true;
    return 1;
  }
  return 0;
}

std::string stall_text(const StallLimit& limit) {
  // Whole multiples of 1024 read as KiB: 2048 gives "2 KiB", 1500 gives "1500 bytes".
  std::string amount = limit.min_bytes % 1024 == 0 ? std::to_string(limit.min_bytes / 1024) + " KiB"
                                                   : std::to_string(limit.min_bytes) + " bytes";
  return "less than " + amount + " arrived in " + std::to_string(limit.seconds) + " s";
}

}  // namespace

bool url_allowed(std::string_view url, bool allow_loopback_http) {
  if (url.starts_with("https://") && url.size() > 8) return true;
  if (!allow_loopback_http) return false;
  constexpr std::string_view kLoopback = "http://127.0.0.1";
  if (!url.starts_with(kLoopback)) return false;
  std::string_view rest = url.substr(kLoopback.size());
  return rest.empty() || rest.front() == ':' || rest.front() == '/';
}

Result<HttpResponse> http_get(const std::string& url, const HttpGetOptions& options) {
  static std::once_flag init;
  // Runs once per process; threads that arrive during the first call wait until curl is set up.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (!url_allowed(url, options.allow_loopback_http)) {
    return fail("Refusing to download over an insecure connection: " + url +
                " (only https is allowed)");
  }
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return fail("Cannot start a download");
  Transfer transfer{&options, curl.get(), {}};
  char error_text[CURL_ERROR_SIZE] = {};
  const char* protocols = options.allow_loopback_http ? "http,https" : "https";
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, protocols);
  // Redirects may lead to https only, even when the first URL was allowed to be loopback http.
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, options.connect_timeout_seconds);
  // No limit on the whole transfer: a large package over a slow link takes what it takes.
  curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, &transfer);
  // Keeps curl from using signals for its timeouts, which does not go together with several
  // threads.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, "Sorvel-updater");
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error_text);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
  CURLcode code = curl_easy_perform(curl.get());
  // Both flags come before `code`, which would only report a failed write or an aborted callback.
  if (transfer.too_large) return fail("The download from " + url + " is larger than allowed");
  if (transfer.stalled) {
    return fail("Download from " + url + " stalled: " + stall_text(options.stall));
  }
  if (code != CURLE_OK) {
    return fail("Download from " + url + " failed: " +
                (error_text[0] != '\0' ? std::string(error_text) : curl_easy_strerror(code)));
  }
  HttpResponse response;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &response.status);
  // An empty body never reaches on_data, so on_start is called here for it; after a body that did
  // arrive this does nothing.
  start_once(transfer);
  response.body = std::move(transfer.body);
  return response;
}

}  // namespace host
