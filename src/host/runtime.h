#pragma once
// What the host needs from the platform it runs on: an event loop, windows, a menu, a file dialog,
// the system's opener and process control. src/host/gtk/ implements it for the desktop,
// src/host/loopback/ for the browser-test page server, tests with a fake.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "menu.h"
#include "result.h"
#include "window.h"

namespace host {

class App;

// One loaded document shown by a window. It lives while the document does; a reload makes a new
// Page, and the listeners of the old one end with it.
class Page {
 public:
  Page(std::string window_label, bool local);
  virtual ~Page() = default;
  std::uint64_t id() const { return id_; }
  const std::string& window_label() const { return window_label_; }
  // True for the embedded front end (the only content the permission set applies to).
  bool local() const { return local_; }
  // Calls the page's callback `callback_id` with `payload`. Any thread; never blocks on the page.
  virtual void run_callback(std::uint64_t callback_id, const Json& payload) = 0;

 private:
  std::uint64_t id_;
  std::string window_label_;
  bool local_;
};

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct DialogOptions {
  std::string default_path;  // a folder, or a file whose folder the dialog starts in
  std::vector<DialogFilter> filters;
};

// The chosen path, nothing when cancelled, or an error.
using DialogDone = std::function<void(Result<std::optional<std::string>>)>;

class Runtime {
 public:
  virtual ~Runtime() = default;
  // Creates the windows of the configuration with their pages; called once, before setup.
  virtual Result<void> start(App& app) = 0;
  // Runs the event loop until the application exits and returns the exit code.
  virtual int run() = 0;
  virtual std::shared_ptr<Window> window(std::string_view label) = 0;
  virtual Result<void> set_menu(const Menu& menu) = 0;
  // Ends the event loop with `code`. Any thread.
  virtual void exit(int code) = 0;
  // Replaces the process with `executable` (the same arguments). Returns only on failure.
  virtual Result<void> restart(const std::string& executable) = 0;
  // Shows the native dialog to open one file; `done` runs once, on any thread.
  virtual void pick_file(DialogOptions options, DialogDone done) = 0;
  // Hands a checked address (http, https, mailto or file://) to the system's opener.
  virtual Result<void> open_uri(const std::string& uri) = 0;
};

}  // namespace host
