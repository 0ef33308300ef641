// Sorvel's entry: assembles the desktop application on the web-view host, and the hooks through
// which the page reaches the back end and the menu reaches the page.
#include <array>
#include <cstdio>
#include <mutex>
#include <utility>

#include "app_shell.h"
#include "host/atomic_file.h"
#include "host/services/dialog.h"
#include "host/services/os.h"
#include "host/services/process.h"
#include "host/services/shell.h"
#include "host/services/store.h"
#include "host/services/updater.h"
#include "host/thread.h"
#include "rend/core/memory_tuning.h"
#include "rend/processor/entry.h"

namespace {

constexpr std::string_view kCallBackend = "call_backend";
constexpr std::string_view kMainWindow = "main";
// 8 * 1024 * 1024 is 8388608 bytes; the error text in main() names this size too, so change both
// together.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;
// Linux allows 15 characters in a thread name and this has 14; run_on_thread ignores a failed
// naming, so a longer one would silently not appear.
constexpr const char* kContextThreadName = "create-context";

void emit_dropping_errors(host::App& app, std::string_view event) {
  (void)app.emit(event, nullptr);
}

// The menu ids that act on the window "main", in one table. Errors of the window operations and
// of the emits are dropped: a menu click has nobody to tell.
using WindowAction = void (*)(host::App&, host::Window&);
constexpr std::pair<std::string_view, WindowAction> kWindowActions[] = {
    {"quit", [](host::App&, host::Window& window) { (void)window.close(); }},
    {"minimize", [](host::App&, host::Window& window) { (void)window.minimize(); }},
    {"maximize",
     [](host::App&, host::Window& window) {
       // The state is asked for at each click, not remembered here. A failed query counts as not
       // maximized, so the click then maximizes.
       auto maximized = window.is_maximized();
       if (maximized && *maximized) {
         (void)window.unmaximize();
       } else {
         (void)window.maximize();
       }
     }},
    {"fullscreen",
     [](host::App&, host::Window& window) {
       // A failed query turns fullscreen on; otherwise the answer is inverted, so true leads to
       // set_fullscreen(false).
       auto fullscreen = window.is_fullscreen();
       (void)window.set_fullscreen(fullscreen ? !*fullscreen : true);
     }},
    {"manual", [](host::App& app, host::Window&) { emit_dropping_errors(app, "open-manual"); }},
    {"legal", [](host::App& app, host::Window&) { emit_dropping_errors(app, "open-legal"); }},
    {"update", [](host::App& app, host::Window&) { emit_dropping_errors(app, "open-update"); }},
    {"about", [](host::App& app, host::Window&) { (void)emit_open_about(app); }},
};

}  // namespace

host::Result<void> emit_open_about(host::App& app) { return app.emit("open-about", nullptr); }

void handle_menu_event(host::App& app, std::string_view id) {
  // Handled before the window lookup, so it works even when there is no main window. "quit", by
  // contrast, goes through the table and closes that window.
  if (id == "exit") {
    app.exit(0);
    return;
  }
  auto window = app.get_window(kMainWindow);
  if (!window) return;
  for (auto [action_id, action] : kWindowActions) {
    if (action_id == id) return action(app, *window);
  }
}

// Each step returns its error at once, so the back-end state is registered only after all three
// submenus are built and the menu is set.
host::Result<void> setup_app(host::App& app) {
  using host::PredefinedItem;
  auto window_menu = host::SubmenuBuilder("Window")
                         .text("minimize", "Minimize")
                         .text("maximize", "Maximize")
                         .text("fullscreen", "Fullscreen")
                         .separator()
                         .predefined(PredefinedItem::kUndo)
                         .predefined(PredefinedItem::kRedo)
                         .separator()
                         .predefined(PredefinedItem::kCut)
                         .predefined(PredefinedItem::kCopy)
                         .predefined(PredefinedItem::kPaste)
                         .separator()
                         .predefined(PredefinedItem::kSelectAll)
                         .separator()
                         .predefined(PredefinedItem::kQuit)
                         .build();
  if (!window_menu) return std::unexpected(window_menu.error());
  auto help_menu = host::SubmenuBuilder("Help")
                       .text("manual", "Manual")
                       .text("update", "Check for Updates")
                       .build();
  if (!help_menu) return std::unexpected(help_menu.error());
  // The notices page has no other way in; it gets its own submenu after Help.
  auto legal_menu = host::SubmenuBuilder("Legal").text("legal", "Legal").build();
  if (!legal_menu) return std::unexpected(legal_menu.error());
  auto menu = host::Menu::with_items({*window_menu, *help_menu, *legal_menu});
  if (!menu) return std::unexpected(menu.error());
  if (auto set = app.set_menu(std::move(*menu)); !set) return set;

  // dispatch_command looks the state up by this same type; the two must stay in step.
  app.manage<rend::BackendState>();
  return {};
}

// The result tells whether the command was ours. False leaves the invoke untouched; true means it
// has been answered exactly once, by a reject or by resolve_text.
bool dispatch_command(host::App& app, host::Invoke& invoke) {
  if (invoke.command() != kCallBackend) return false;
  auto state = app.state<rend::BackendState>(invoke, "state");
  if (!state) {
    invoke.reject(state.error());
    return true;
  }
  auto fdata = invoke.text_arg("fdata");
  if (!fdata) {
    invoke.reject(fdata.error());
    return true;
  }
  std::string reply;
  {
    // Held for the whole request, because handle_request works on the shared master: two page
    // calls at the same time take turns. The block ends before the reply is sent, so the lock does
    // not cover resolve_text.
    std::lock_guard lock((*state)->mutex);
    reply = rend::handle_request((*state)->master, *fdata);
  }
  invoke.resolve_text(std::move(reply));
  return true;
}

// Runs on the thread with the large stack. A creation error is returned as a value, while an
// exception is left to run_on_thread, which catches it.
host::Result<host::AppContext> context_thread_body() {
  host::AppContext context;
  if (auto created = host::create_generated_context(context); !created) {
    return std::unexpected(created.error());
  }
  return context;
}

int main() {
  rend::tune_allocator();
  host::Builder builder;
  builder.plugin(host::make_dialog_service())
      .plugin(host::make_shell_service())
      .plugin(host::make_os_service())
      .plugin(host::make_store_service())
      .plugin(host::make_updater_service())
      .plugin(host::make_process_service());
  builder.setup(setup_app).on_menu_event(handle_menu_event).invoke_handler(dispatch_command);

  std::string failure;
  // The result has three layers: the outer Result fails if the thread did not start, the optional
  // is empty if the body threw, and the inner Result holds the creation error.
  auto context = host::run_on_thread<host::Result<host::AppContext>>(
      kContextThreadName, kContextStackBytes, context_thread_body, &failure);
  if (!context) host::fatal("unable to create thread with 8MiB stack: " + context.error());
  // The order matters: **context may be read only once the optional is known to hold a value.
  if (!*context || !**context) {
    // `failure` has text only when the body threw: a std::runtime_error("x") gives "x" here.
    // Otherwise the reason is in the inner Result.
    std::string why = !*context ? failure : (**context).error();
    std::fprintf(stderr, "the generated context failed during creation: %s\n", why.c_str());
    return 101;
  }
  // The three stars peel off the outer Result, the optional and the inner Result, all checked
  // above.
  auto app = builder.build(std::move(***context));
  if (!app) host::fatal("error while running the application: " + app.error());
  // Copies of the program that an install killed half-way left beside it.
  host::remove_stale_temporaries((*app)->executable_path());
  (*app)->run();
}
