// The page server's runtime: serves the pages and the page API over HTTP and stands in for the
// desktop's platform: the file dialog answers from a queue the tests fill, and window, shell and
// process commands are recorded instead of performed.
//
// Everything a request is refused for is told by its head (the token, the Origin, the method and
// the declared length), so a refused request is answered before any of its body is read, and its
// connection is closed rather than kept: the body it still carries is never read, neither as a
// body nor as the next request. A body without a declared length (chunked) is read up to the
// limit and refused as soon as it passes it.
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <random>
#include <vector>

#include "../app.h"
#include "../drop.h"
#include "../services/os.h"
#include "connection_threads.h"
#include "page_server.h"
#include "rend/core/ascii.h"

namespace host {
namespace {

PageServerOptions g_options;

constexpr std::string_view kCookieName = "sorvel_token";
constexpr int kKeepAliveSeconds = 10;
// The largest request body taken in (an invoke's message with a request to the back end among
// them); a larger one is refused with 413.
constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;
constexpr std::string_view kBodyTooLarge =
    "Payload Too Large: a request body may hold at most 64 MiB";
// Open event streams (one per open page) at most; a stream beyond them is refused with 503, so
// that streams never take every connection thread.
constexpr int kMaxEventStreams = 128;
constexpr std::size_t kConnectionThreads = 512;
constexpr std::string_view kNoMemoryForCommand =
    "Not enough memory to take in the command: the page server could not hold its message";

std::string random_token() {
  std::random_device device;
  std::string token;
  static constexpr char kHex[] = "0123456789abcdef";
  for (int idx = 0; idx < 32; ++idx) token.push_back(kHex[device() & 15]);
  return token;
}

bool same_text(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t idx = 0; idx < a.size(); ++idx) diff |= a[idx] ^ b[idx];
  return diff == 0;
}

std::string cookie_value(const httplib::Request& request, std::string_view name) {
  std::string cookies = request.get_header_value("Cookie");
  std::string_view rest = cookies;
  while (!rest.empty()) {
    auto end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    if (pair.starts_with(name) && pair.size() > name.size() && pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return {};
}

// Sets `body` as the answer without compression. httplib brotli-compresses a body set with
// set_content whenever the browser accepts "br", at the highest quality: 0.7 s for the page's
// script and several ms for every invoke answer on this loopback. A body given through a content
// provider of known length is sent as it is.
void set_plain_content(httplib::Response& response, std::string body, std::string content_type) {
  auto shared = std::make_shared<std::string>(std::move(body));
  response.set_content_provider(
      shared->size(), std::move(content_type),
      [shared](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        return sink.write(shared->data() + offset, length);
      });
}

std::string dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Answers `status` with {ok: false, value: message} and closes the connection once the answer is
// out, whatever of the request's body is still unread. The library keeps connections open
// whatever the header says; an answer whose writer reports failure after writing it in full is
// the one way to have it close.
void refuse_and_close(httplib::Response& response, int status, std::string_view message) {
  response.status = status;
  response.set_header("Connection", "close");
  auto body =
      std::make_shared<std::string>(dump(Json{{"ok", false}, {"value", std::string(message)}}));
  response.set_content_provider(
      body->size(), "application/json",
      [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        sink.write(body->data() + offset, length);
        return false;
      });
}

// Reads the request's body, at most kMaxBodyBytes; past that nothing more is read and the request
// is refused with 413 (the declared length was checked before, so only a body without one gets
// here that large). The body is kept in pieces while it comes, and joined once it is whole: a
// string grown as it comes holds up to twice the limit, and copies of it, by the time it passes.
// Only the first piece grows as it fills (most bodies are a few hundred bytes); the others are
// taken whole, so that no freed growth is left behind.
std::optional<std::string> read_body(const httplib::ContentReader& reader,
                                     httplib::Response& response) {
  constexpr std::size_t kPiece = std::size_t{1} << 20;
  std::vector<std::string> pieces(1);
  std::size_t size = 0;
  bool too_large = false;
  bool complete = reader([&](const char* data, std::size_t length) {
    if (length > kMaxBodyBytes - size) {
      too_large = true;
      return false;
    }
    size += length;
    while (length > 0) {
      if (pieces.back().size() == kPiece) pieces.emplace_back().reserve(kPiece);
      std::string& piece = pieces.back();
      if (piece.capacity() < kPiece && piece.size() + length > piece.capacity()) {
        piece.reserve(std::min(kPiece, std::max(2 * piece.capacity(), piece.size() + length)));
      }
      const std::size_t taken = std::min(length, kPiece - piece.size());
      piece.append(data, taken);
      data += taken;
      length -= taken;
    }
    return true;
  });
  if (too_large) {
    refuse_and_close(response, 413, kBodyTooLarge);
    return std::nullopt;
  }
  if (!complete) {
    refuse_and_close(response, 400, "Bad Request: the body ended early");
    return std::nullopt;
  }
  if (pieces.size() == 1) return std::move(pieces.front());
  std::string body;
  body.reserve(size);
  for (std::string& piece : pieces) {
    body += piece;
    std::string().swap(piece);
  }
  return body;
}

// The page API script goes first into <head>, so it runs before the page's own scripts.
std::string inject_page_api(std::string html) {
  constexpr std::string_view kTag = "<script src=\"/__sorvel/page-api.js\"></script>";
  std::string lower = html;
  for (char& c : lower) c = rend::ascii_lower(c);
  auto head = lower.find("<head");
  std::size_t at = 0;
  if (head != std::string::npos) {
    auto close = lower.find('>', head);
    if (close != std::string::npos) at = close + 1;
  }
  html.insert(at, kTag);
  return html;
}

class LoopbackPage final : public Page {
 public:
  LoopbackPage() : Page("main", true) {}
  void run_callback(std::uint64_t callback_id, const Json& payload) override {
    {
      std::lock_guard lock(mutex_);
      messages_.push_back(dump(Json{{"callback", callback_id}, {"payload", payload}}));
    }
    changed_.notify_all();
  }
  // The next message, or nothing after `seconds` or once closed.
  std::optional<std::string> next(int seconds) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(seconds),
                      [&] { return closed_ || !messages_.empty(); });
    if (messages_.empty()) return std::nullopt;
    std::string message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    changed_.notify_all();
  }
  bool closed() {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  // Runs `submit` for the page's call number `call` (1, 2, … in the order the page sent them)
  // after the calls sent before it. Calls travel on several connections and may arrive out of
  // order; a call waits a short while for the ones before it, then goes anyway (one may have been
  // lost with its connection).
  void in_turn(std::uint64_t call, const std::function<void()>& submit) {
    std::unique_lock lock(turn_mutex_);
    turn_.wait_for(lock, kTurnWait, [&] { return call <= next_call_; });
    submit();
    next_call_ = std::max(next_call_, call + 1);
    lock.unlock();
    turn_.notify_all();
  }

 private:
  static constexpr std::chrono::seconds kTurnWait{5};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> messages_;
  bool closed_ = false;
  std::mutex turn_mutex_;
  std::condition_variable turn_;
  std::uint64_t next_call_ = 1;
};

// The platform log the tests read back.
class PlatformLog {
 public:
  void add(std::string_view command, Json args) {
    std::lock_guard lock(mutex_);
    entries_.push_back({{"cmd", command}, {"args", std::move(args)}});
  }
  Json entries() {
    std::lock_guard lock(mutex_);
    return entries_;
  }

 private:
  std::mutex mutex_;
  Json entries_ = Json::array();
};

class LoopbackWindow final : public Window {
 public:
  explicit LoopbackWindow(PlatformLog& log) : log_(log) {}
  std::string_view label() const override { return "main"; }
  Result<void> close() override { return record("close", Json::object()); }
  Result<void> minimize() override { return record("minimize", Json::object()); }
  Result<void> maximize() override {
    maximized_ = true;
    return record("maximize", Json::object());
  }
  Result<void> unmaximize() override {
    maximized_ = false;
    return record("unmaximize", Json::object());
  }
  Result<bool> is_maximized() override { return maximized_.load(); }
  Result<bool> is_fullscreen() override { return fullscreen_.load(); }
  Result<void> set_fullscreen(bool on) override {
    fullscreen_ = on;
    return record("set_fullscreen", {{"value", on}});
  }
  Result<void> set_size(LogicalSize size) override {
    return record("set_size", {{"width", size.width}, {"height", size.height}});
  }
  Result<void> center() override { return record("center", Json::object()); }
  Result<void> set_position(LogicalPosition position) override {
    return record("set_position", {{"x", position.x}, {"y", position.y}});
  }
  Result<void> set_min_size(std::optional<LogicalSize> size) override {
    return record("set_min_size", size_json(size));
  }
  Result<void> set_max_size(std::optional<LogicalSize> size) override {
    return record("set_max_size", size_json(size));
  }

 private:
  static Json size_json(std::optional<LogicalSize> size) {
    if (!size) return {{"value", nullptr}};
    return {{"width", size->width}, {"height", size->height}};
  }
  Result<void> record(std::string_view operation, Json args) {
    log_.add("plugin:window|" + std::string(operation), std::move(args));
    return {};
  }
  PlatformLog& log_;
  std::atomic<bool> maximized_{false};
  std::atomic<bool> fullscreen_{false};
};

class LoopbackRuntime final : public Runtime {
 public:
  explicit LoopbackRuntime(PageServerOptions options)
      : options_(std::move(options)),
        token_(random_token()),
        window_(std::make_shared<LoopbackWindow>(log_)) {}

  Result<void> start(App& app) override {
    app_ = &app;
    if (options_.fend_dir) {
      source_ = std::make_unique<FolderAssets>(*options_.fend_dir);
    } else {
      source_ = std::make_unique<EmbeddedAssets>(app.context().assets);
    }
    page_api_ = std::string(app.context().page_api_script) + "(" +
                std::string(app.context().loopback_transport_script) + ", " + dump(os_info()) +
                ");\n";
    server_.new_task_queue = [] { return new ConnectionThreads(kConnectionThreads); };
    // An answer goes out as two writes (head, then body). With Nagle's algorithm the body waits
    // for the browser's delayed ACK of the head, about 40 ms on Linux, on every invoke.
    server_.set_tcp_nodelay(true);
    server_.set_payload_max_length(kMaxBodyBytes);
    // Runs on the request's head alone, before anything reads its body.
    server_.set_pre_routing_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          if (refused(request, response)) return httplib::Server::HandlerResponse::Handled;
          return httplib::Server::HandlerResponse::Unhandled;
        });
    // A client that waits for "100 Continue" before it sends the body is told no instead.
    server_.set_expect_100_continue_handler(
        [this](const httplib::Request& request, httplib::Response& response) {
          return refused(request, response) ? response.status : 100;
        });
    server_.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr error) {
          std::string message = "Out of memory";
          try {
            std::rethrow_exception(error);
          } catch (const std::bad_alloc&) {
            message = "Not enough memory to answer the request";
          } catch (const std::exception& failure) {
            message = std::string("The request failed: ") + failure.what();
          } catch (...) {
            message = "The request failed";
          }
          refuse_and_close(response, 500, message);
        });
    add_routes();
    server_.set_socket_options([this](socket_t socket) {
      httplib::default_socket_options(socket);
      listen_socket_ = socket;
    });
    int port = options_.port;
    if (port == 0) {
      port = server_.bind_to_any_port("127.0.0.1");
      if (port < 0) return fail("Cannot listen on 127.0.0.1");
    } else if (!server_.bind_to_port("127.0.0.1", port)) {
      return fail("Cannot listen on 127.0.0.1:" + std::to_string(port));
    }
    // The library listens with a backlog of 5: a page's calls sent at once, each on a connection
    // of its own, overflow it, and a connection then waits a second or more for the retried
    // handshake (its call with it, and the calls sent after it in turn). Listening again sets
    // the backlog.
    if (listen_socket_ >= 0) ::listen(listen_socket_, SOMAXCONN);
    origin_ = "http://127.0.0.1:" + std::to_string(port);
    std::printf("http://127.0.0.1:%d/?token=%s\n", port, token_.c_str());
    std::fflush(stdout);
    return {};
  }

  int run() override {
    server_.listen_after_bind();
    return 0;
  }

  std::shared_ptr<Window> window(std::string_view label) override {
    return label == "main" ? window_ : nullptr;
  }
  Result<void> set_menu(const Menu&) override { return {}; }
  // The page server keeps serving: exits and restarts are recorded for the tests.
  void exit(int code) override { log_.add("exit", {{"code", code}}); }
  Result<void> restart(const std::string&) override {
    log_.add("plugin:process|restart", Json::object());
    return {};
  }
  void pick_file(DialogOptions options, DialogDone done) override {
    std::optional<std::string> path;
    {
      std::lock_guard lock(mutex_);
      if (!dialog_queue_.empty()) {
        path = std::move(dialog_queue_.front());
        dialog_queue_.pop_front();
      }
    }
    log_.add("plugin:dialog|open", {{"defaultPath", options.default_path}});
    done(std::move(path));
  }
  Result<void> open_uri(const std::string& uri) override {
    log_.add("plugin:shell|open", {{"uri", uri}});
    return {};
  }

 private:
  bool authorised(const httplib::Request& request) const {
    std::string given = request.get_param_value("token");
    if (given.empty()) given = request.get_header_value("X-Sorvel-Token");
    if (given.empty()) given = cookie_value(request, kCookieName);
    return same_text(given, token_);
  }

  // Refuses, from its head, a request that must not be served: without the token, sent by a page
  // of another origin (a browser sends the cookie along with it), of a method the server has no
  // use for, or with a body that is not taken (too large, or on a GET). True when refused.
  bool refused(const httplib::Request& request, httplib::Response& response) const {
    if (!authorised(request)) {
      refuse_and_close(response, 403, "Forbidden: this server needs its token");
      return true;
    }
    if (request.has_header("Origin") && request.get_header_value("Origin") != origin_) {
      refuse_and_close(response, 403, "Forbidden: requests from other sites are refused");
      return true;
    }
    const bool post = request.method == "POST";
    if (!post && request.method != "GET" && request.method != "HEAD") {
      refuse_and_close(response, 405, "Method Not Allowed");
      return true;
    }
    const bool chunked = request.has_header("Transfer-Encoding");
    std::uint64_t length = 0;
    if (request.has_header("Content-Length")) {
      const std::string text = request.get_header_value("Content-Length");
      auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
      if (error != std::errc() || end != text.data() + text.size() || chunked) {
        refuse_and_close(response, 400, "Bad Request: the body's length is not clear");
        return true;
      }
    }
    if (!post && (length > 0 || chunked)) {
      refuse_and_close(response, 400, "Bad Request: only a POST may carry a body");
      return true;
    }
    if (length > kMaxBodyBytes) {
      refuse_and_close(response, 413, kBodyTooLarge);
      return true;
    }
    return false;
  }

  std::shared_ptr<LoopbackPage> page(const std::string& id, bool create) {
    std::lock_guard lock(mutex_);
    auto found = pages_.find(id);
    if (found != pages_.end()) return found->second;
    if (!create) return nullptr;
    auto page = std::make_shared<LoopbackPage>();
    pages_[id] = page;
    return page;
  }

  void drop_page(const std::string& id) {
    std::shared_ptr<LoopbackPage> gone;
    {
      std::lock_guard lock(mutex_);
      auto found = pages_.find(id);
      if (found == pages_.end()) return;
      gone = found->second;
      pages_.erase(found);
    }
    gone->close();
    app_->page_closed(gone->id());
  }

  static Result<Json> json_body(std::string_view text) {
    auto body = parse_json(text);
    if (!body) return fail("The body cannot be read: " + body.error());
    if (!body->is_object()) return fail("The body is not a JSON object");
    return body;
  }

  static void answer_json(httplib::Response& response, const Json& value) {
    set_plain_content(response, dump(value), "application/json");
  }

  // The answer's text for the page's transport: {ok, value}.
  static std::string answer_text(const InvokeAnswer& answer) {
    if (auto* json = std::get_if<Json>(&answer.value)) {
      return "{\"ok\":true,\"value\":" + dump(*json) + "}";
    }
    if (auto* reply = std::get_if<InvokeAnswer::Text>(&answer.value)) {
      return "{\"ok\":true,\"value\":" + dump(Json(reply->value)) + "}";
    }
    return "{\"ok\":false,\"value\":" +
           dump(Json(std::get<InvokeAnswer::Error>(answer.value).message)) + "}";
  }

  void invoke(const httplib::Request& request, std::string body, httplib::Response& response) {
    std::string page_id = request.get_header_value("X-Sorvel-Page");
    Result<InvokeMessage> message = fail("Bad invoke");
    try {
      message = parse_invoke_message(body);
    } catch (const std::bad_alloc&) {
      return refuse_and_close(response, 500, kNoMemoryForCommand);
    }
    std::string().swap(body);  // the arguments hold what the command needs of it
    if (page_id.empty() || !message) {
      response.status = 400;
      return answer_json(response,
                         {{"ok", false}, {"value", message ? "Bad invoke" : message.error()}});
    }
    auto answered = std::make_shared<std::promise<std::string>>();
    auto future = answered->get_future();
    auto caller = page(page_id, true);
    auto invoke = std::make_unique<Invoke>(
        message->command, std::move(message->args), caller,
        [answered, command = message->command](InvokeAnswer answer) {
          std::string text;
          try {
            text = answer_text(answer);
          } catch (const std::bad_alloc&) {
            text = dump(Json{{"ok", false},
                             {"value", "Not enough memory to send the answer of " + command}});
          }
          answered->set_value(std::move(text));
        });
    auto submit = [&] { app_->submit_invoke(std::move(invoke)); };
    std::uint64_t call = 0;
    std::string call_text = request.get_header_value("X-Sorvel-Call");
    auto [end, error] =
        std::from_chars(call_text.data(), call_text.data() + call_text.size(), call);
    if (error == std::errc() && end == call_text.data() + call_text.size() && call > 0) {
      caller->in_turn(call, submit);
    } else {
      submit();
    }
    set_plain_content(response, future.get(), "application/json");
  }

  void events(const httplib::Request& request, httplib::Response& response) {
    std::string page_id = request.get_param_value("page");
    if (page_id.empty()) {
      response.status = 400;
      return;
    }
    // Counted from here until the stream ends (the provider's release runs then, or with the
    // response when the stream never starts).
    auto slot = std::shared_ptr<std::atomic<int>>(
        &open_streams_, [](std::atomic<int>* count) { count->fetch_sub(1); });
    if (open_streams_.fetch_add(1) >= kMaxEventStreams) {
      return refuse_and_close(response, 503,
                              "Service Unavailable: too many pages are open (at most " +
                                  std::to_string(kMaxEventStreams) + " event streams)");
    }
    auto stream_page = page(page_id, true);
    response.set_header("Cache-Control", "no-store");
    // The response head leaves with the first chunk, and the page's invokes wait until the
    // stream is open: the first chunk is a comment, written at once.
    auto opened = std::make_shared<bool>(false);
    response.set_chunked_content_provider(
        "text/event-stream",
        [stream_page, opened, slot](std::size_t, httplib::DataSink& sink) {
          if (!sink.is_writable() || stream_page->closed()) return false;
          if (!*opened) {
            *opened = true;
            constexpr std::string_view kOpen = ": open\n\n";
            return sink.write(kOpen.data(), kOpen.size());
          }
          auto message = stream_page->next(kKeepAliveSeconds);
          std::string chunk = message ? "data: " + *message + "\n\n" : ": keep-alive\n\n";
          return sink.write(chunk.data(), chunk.size());
        },
        [this, page_id](bool) { drop_page(page_id); });
  }

  void serve(const httplib::Request& request, httplib::Response& response) {
    auto asset = serve_asset(*source_, request.path);
    if (!asset) {
      response.status = 404;
      return response.set_content("Not found", "text/plain");
    }
    std::string body = std::move(asset->body);
    if (asset->key.ends_with(".html")) body = inject_page_api(std::move(body));
    response.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("Cache-Control", "no-store");
    if (request.has_param("token")) {
      response.set_header("Set-Cookie", std::string(kCookieName) + "=" + token_ +
                                            "; Path=/; HttpOnly; SameSite=Strict");
    }
    set_plain_content(response, std::move(body), std::string(asset->mime_type));
  }

  // A POST route whose handler gets the body once it is read in full (at most kMaxBodyBytes).
  using PostHandler =
      std::function<void(const httplib::Request&, std::string body, httplib::Response&)>;
  void post(const std::string& path, PostHandler handler) {
    server_.Post(path, [handler = std::move(handler)](const httplib::Request& request,
                                                      httplib::Response& response,
                                                      const httplib::ContentReader& reader) {
      auto body = read_body(reader, response);
      if (body) handler(request, std::move(*body), response);
    });
  }

  // The test endpoints: paths the next dialogs return, file drops and menu events.
  void add_test_routes() {
    post("/__test/dialog",
         [this](const httplib::Request&, std::string body, httplib::Response& response) {
           auto paths = string_list(body, "paths");
           if (!paths) return bad_request(response, paths.error());
           std::lock_guard lock(mutex_);
           for (auto& path : *paths) dialog_queue_.push_back(std::move(path));
           answer_json(response, {{"ok", true}});
         });
    post("/__test/drop",
         [this](const httplib::Request&, std::string body, httplib::Response& response) {
           auto paths = string_list(body, "paths");
           if (!paths) return bad_request(response, paths.error());
           Json position = json_body(body)->value("position", Json{{"x", 0}, {"y", 0}});
           (void)app_->emit(kDragDropEvent, {{"paths", *paths}, {"position", position}});
           answer_json(response, {{"ok", true}});
         });
    post("/__test/menu",
         [this](const httplib::Request&, std::string body, httplib::Response& response) {
           auto menu = json_body(body);
           if (!menu || !(*menu)["id"].is_string()) return bad_request(response, "Expected {id}");
           app_->handle_menu_event((*menu)["id"].get<std::string>());
           answer_json(response, {{"ok", true}});
         });
    server_.Get("/__test/log", [this](const httplib::Request&, httplib::Response& response) {
      answer_json(response, log_.entries());
    });
  }

  static Result<std::vector<std::string>> string_list(std::string_view text, const char* key) {
    auto body = json_body(text);
    if (!body) return std::unexpected(body.error());
    const Json& list = (*body)[key];
    std::vector<std::string> out;
    if (!list.is_array()) return fail(std::string("Expected {") + key + ": [...]}");
    for (const Json& item : list) {
      if (!item.is_string()) return fail(std::string("Expected {") + key + ": [...]}");
      out.push_back(item.get<std::string>());
    }
    return out;
  }

  static void bad_request(httplib::Response& response, const std::string& message) {
    response.status = 400;
    answer_json(response, {{"ok", false}, {"value", message}});
  }

  void add_routes() {
    server_.Get("/__sorvel/page-api.js",
                [this](const httplib::Request&, httplib::Response& response) {
                  response.set_header("Cache-Control", "no-store");
                  set_plain_content(response, page_api_, "text/javascript; charset=utf-8");
                });
    post("/__sorvel/invoke",
         [this](const httplib::Request& request, std::string body, httplib::Response& response) {
           invoke(request, std::move(body), response);
         });
    server_.Get("/__sorvel/events",
                [this](const httplib::Request& request, httplib::Response& response) {
                  events(request, response);
                });
    add_test_routes();
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      if (request.path.starts_with("/__sorvel/") || request.path.starts_with("/__test/")) {
        response.status = 404;
        return;
      }
      serve(request, response);
    });
    // Any other POST: refused without reading its body, which the library would otherwise read
    // whole before it found no route.
    server_.Post(
        ".*", [](const httplib::Request&, httplib::Response& response,
                 const httplib::ContentReader&) { refuse_and_close(response, 404, "Not found"); });
  }

  PageServerOptions options_;
  std::string token_;
  std::string origin_;  // the pages' own origin, http://127.0.0.1:PORT
  std::atomic<int> open_streams_{0};
  socket_t listen_socket_ = -1;
  PlatformLog log_;
  std::shared_ptr<LoopbackWindow> window_;
  App* app_ = nullptr;
  std::unique_ptr<AssetSource> source_;
  std::string page_api_;
  httplib::Server server_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<LoopbackPage>> pages_;
  std::deque<std::optional<std::string>> dialog_queue_;
};

}  // namespace

void set_page_server_options(PageServerOptions options) { g_options = std::move(options); }

Result<std::unique_ptr<App>> Builder::build(AppContext context) {
  return build_with(std::move(context), std::make_unique<LoopbackRuntime>(g_options));
}

}  // namespace host
