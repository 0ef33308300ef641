/*
 * Lets a test run commands against a real App without a desktop. make_test_app builds the App on a
 * FakeRuntime and keeps a plain pointer to it; call sends one command through handle_invoke and
 * blocks until its answer is there. The test then reads what the command did from the fakes'
 * public members, or sets those members beforehand to steer what the command sees.
 */
#pragma once
// Test doubles for the host: a runtime with one recording window, a page that records its
// callbacks, and a helper that invokes a command and waits for its answer.
#include <cctype>
#include <future>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "app.h"

namespace host::testing {

// Operations append a short text to calls and succeed, so a test can compare both what was done
// and in which order. The maximized and fullscreen flags follow the operations, so a toggle that
// asks first sees the effect of the one before. Queries leave no entry in calls.
class FakeWindow final : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  std::string_view label() const override { return label_; }
  Result<void> close() override { return record("close"); }
  Result<void> minimize() override { return record("minimize"); }
  Result<void> maximize() override {
    maximized = true;
    return record("maximize");
  }
  Result<void> unmaximize() override {
    maximized = false;
    return record("unmaximize");
  }
  Result<bool> is_maximized() override {
    // Set by a test to reach a command's error path; the recording operations still succeed.
    if (fail_queries) return fail("no answer");
    return maximized;
  }
  Result<bool> is_fullscreen() override {
    if (fail_queries) return fail("no answer");
    return fullscreen;
  }
  Result<void> set_fullscreen(bool on) override {
    fullscreen = on;
    return record(on ? "fullscreen on" : "fullscreen off");
  }
  Result<void> set_size(LogicalSize size) override {
    return record("size " + number(size.width) + "x" + number(size.height));
  }
  Result<void> center() override { return record("center"); }
  Result<void> set_position(LogicalPosition position) override {
    return record("position " + number(position.x) + "," + number(position.y));
  }
  Result<void> set_min_size(std::optional<LogicalSize> size) override {
    // An absent size is recorded as "min none", so a test can tell a cleared limit from one of
    // 0x0.
    return record(size ? "min " + number(size->width) + "x" + number(size->height) : "min none");
  }
  Result<void> set_max_size(std::optional<LogicalSize> size) override {
    return record(size ? "max " + number(size->width) + "x" + number(size->height) : "max none");
  }

  std::vector<std::string> calls;
  bool maximized = false;
  bool fullscreen = false;
  bool fail_queries = false;

 private:
  // The fraction is cut off, not rounded: 800.9 is recorded as "800". Tests that need to see
  // fractions can't use calls for it.
  static std::string number(double value) { return std::to_string(static_cast<long>(value)); }
  Result<void> record(std::string call) {
    calls.push_back(std::move(call));
    return {};
  }
  std::string label_;
};

// Keeps each callback id with its payload in order of arrival. The mutex allows a callback to
// arrive from another thread while the test reads.
class FakePage final : public Page {
 public:
  explicit FakePage(std::string label = "main", bool local = true)
      : Page(std::move(label), local) {}
  void run_callback(std::uint64_t callback_id, const Json& payload) override {
    std::lock_guard lock(mutex_);
    callbacks_.emplace_back(callback_id, payload);
  }
  // Returns a copy, so the caller can walk through it after the lock is released.
  std::vector<std::pair<std::uint64_t, Json>> callbacks() const {
    std::lock_guard lock(mutex_);
    return callbacks_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::uint64_t, Json>> callbacks_;
};

// Nothing here opens a window or runs an event loop: run returns at once, with the code last given
// to exit or 0 if there was none. Requests such as restart and open_uri are only noted in the
// members below.
class FakeRuntime final : public Runtime {
 public:
  Result<void> start(App&) override { return {}; }
  int run() override { return exit_code.value_or(0); }
  std::shared_ptr<Window> window(std::string_view label) override {
    // Setting main_window to null makes "main" unknown too, which is how a test plays a window
    // that has gone.
    return main_window && label == "main" ? main_window : nullptr;
  }
  Result<void> set_menu(const Menu& menu) override {
    menu_set = menu;
    return {};
  }
  void exit(int code) override { exit_code = code; }
  Result<void> restart(const std::string& executable) override {
    restarted = executable;
    return {};
  }
  void pick_file(DialogOptions options, DialogDone done) override {
    dialog_options = options;
    // The answer is given before pick_file returns, on the caller's thread, so dialog_answer must
    // be set before the command is invoked. Left unset, done receives an empty optional.
    done(dialog_answer);
  }
  Result<void> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    return {};
  }

  std::shared_ptr<FakeWindow> main_window = std::make_shared<FakeWindow>("main");
  std::optional<int> exit_code;
  std::optional<Menu> menu_set;
  std::optional<std::string> restarted;
  std::vector<std::string> opened;
  DialogOptions dialog_options;
  std::optional<std::string> dialog_answer;
};

// A built App on a FakeRuntime with the real compiled-in context.
struct TestApp {
  std::unique_ptr<App> app;
  // Not owned: the runtime was handed over to build_with, so use this pointer only while app
  // lives.
  FakeRuntime* runtime;
  std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
};

inline AppContext compiled_context() {
  AppContext context;
  auto created = create_generated_context(context);
  // Throwing stops the test here instead of letting it go on with a partly filled context.
  if (!created) throw std::runtime_error(created.error());
  return context;
}

inline TestApp make_test_app(Builder builder) {
  auto runtime = std::make_unique<FakeRuntime>();
  // Taken before the move below, which leaves the unique_ptr empty.
  FakeRuntime* raw = runtime.get();
  auto app = builder.build_with(compiled_context(), std::move(runtime));
  if (!app) throw std::runtime_error(app.error());
  return TestApp{std::move(*app), raw};
}

// The page's view of an answer: ok with a JSON value (a text answer becomes a JSON string), or
// the error message.
struct Answer {
  // When true, value holds the answer and error is empty; when false, error holds the message and
  // value stays null.
  bool ok = false;
  Json value;
  std::string error;
};

// Unless a page is passed, each call gets a new "main" page. Pass TestApp's page when later
// callbacks matter, since Events does not keep a page alive.
inline Answer call(App& app, std::string command, Json args,
                   std::shared_ptr<Page> page = std::make_shared<FakePage>()) {
  // Shared with the answer callback, so the promise outlives set_value even when another thread
  // answers and get has already returned. The copy held here also means that a command that never
  // answers blocks the test; a second answer would make set_value throw.
  auto promise = std::make_shared<std::promise<Answer>>();
  auto future = promise->get_future();
  app.handle_invoke(std::make_unique<Invoke>(
      std::move(command), std::move(args), std::move(page), [promise](InvokeAnswer answer) {
        Answer out;
        if (auto* json = std::get_if<Json>(&answer.value)) {
          out = {true, *json, {}};
        } else if (auto* text = std::get_if<InvokeAnswer::Text>(&answer.value)) {
          out = {true, Json(text->value), {}};
        } else {
          out.error = std::get<InvokeAnswer::Error>(answer.value).message;
        }
        promise->set_value(std::move(out));
      }));
  return future.get();
}

// A readable name for a parameterised case: its index and `text` with only letters and digits.
inline std::string case_name(std::size_t index, std::string_view text) {
  // Index 3 with "a b.csv" gives "3_a_b_csv", and with empty text just "3". The index keeps names
  // apart when different texts turn into the same letters.
  std::string name = std::to_string(index);
  if (!text.empty()) name += "_";
  // The cast matters for UTF-8 bytes: isalnum is undefined for a negative char.
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

}  // namespace host::testing
