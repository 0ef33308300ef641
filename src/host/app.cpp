/*
 * Carries each command from a page to the code that answers it, and starts and ends the program.
 * submit_invoke picks one of two queues by the command's prefix, a queue thread runs
 * handle_invoke, and route_invoke passes the command to a service or to the program's handler.
 * What either of them throws comes back to handle_invoke, which turns it into an error answer. The
 * Builder gathers hooks and services and moves them into the App. run() starts the runtime, then
 * the setup hook, then the event loop, in that order.
 */
#include "app.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

#include "permissions.h"
#include "services/event.h"
#include "services/window.h"

namespace host {
namespace {

constexpr std::string_view kPlatformPrefix = "plugin:";

std::string read_executable_path() {
  std::string path(4096, '\0');
  ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  if (length <= 0) return {};
  // readlink writes no terminator and returns the byte count, so the zero-filled buffer is cut to
  // that length. A failed read gives an empty path.
  path.resize(static_cast<std::size_t>(length));
  return path;
}

}  // namespace

void fatal(std::string_view message) {
  std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::exit(101);
}

App::App(AppContext context, std::unique_ptr<Runtime> runtime, Hooks hooks,
         std::vector<std::unique_ptr<Service>> services)
    : context_(std::move(context)),
      runtime_(std::move(runtime)),
      hooks_(std::move(hooks)),
      executable_path_(read_executable_path()) {
  // The core services every page has; the registered ones follow in their order.
  services_.push_back(make_event_service());
  services_.push_back(make_window_service());
  // find_service takes the first match, so a registered service that reuses a core service's name
  // is not reached by commands.
  for (auto& service : services) services_.push_back(std::move(service));
}

App::~App() = default;

std::string App::state_error(const Invoke& invoke, std::string_view field) {
  return "state not managed for field `" + std::string(field) + "` on command `" +
         invoke.command() + "`: the application registers it at setup";
}

Result<void> App::emit(std::string_view event, const Json& payload) {
  return events_.emit(event, payload);
}

std::shared_ptr<Window> App::get_window(std::string_view label) { return runtime_->window(label); }

void App::exit(int code) { runtime_->exit(code); }

Result<void> App::set_menu(Menu menu) {
  // The runtime goes first: when it refuses the menu, menu_ keeps the previous one and menu()
  // still returns that.
  if (auto set = runtime_->set_menu(menu); !set) return set;
  std::lock_guard lock(menu_mutex_);
  menu_ = std::move(menu);
  return {};
}

Menu App::menu() const {
  std::lock_guard lock(menu_mutex_);
  return menu_;
}

Service* App::find_service(std::string_view name) {
  for (auto& service : services_) {
    if (service->name() == name) return service.get();
  }
  return nullptr;
}

void App::submit_invoke(std::unique_ptr<Invoke> invoke) {
  WorkQueue& queue =
      invoke->command().starts_with(kPlatformPrefix) ? platform_commands_ : program_commands_;
  // std::function needs a copyable job: the invoke travels in a shared holder.
  queue.submit([this, invoke = std::make_shared<std::unique_ptr<Invoke>>(std::move(invoke))] {
    handle_invoke(std::move(*invoke));
  });
}

void App::handle_invoke(std::unique_ptr<Invoke> invoke) {
  // A command that throws (a library's exception, no memory) still answers its page, with what
  // went wrong, whether the invoke is still here or was dropped inside the handler that took it.
  const std::string command = invoke->command();
  // Made before the try block, so that it still exists when the catch block needs it.
  CommandFailureCatcher catcher;
  try {
    route_invoke(invoke);
  } catch (...) {
    std::string message = "Out of memory";  // short enough to need no allocation
    // Composing the message may itself run out of memory; the short text set above then stays as
    // the answer.
    try {
      message = command_failure_message(command, std::current_exception());
    } catch (const std::bad_alloc&) {
    }
    // route_invoke takes the pointer by reference, so a null here means that a service moved the
    // invoke out before the throw.
    if (invoke && !invoke->answered()) {
      invoke->reject(std::move(message));
    } else {
      catcher.answer(std::move(message));
    }
  }
}

void App::route_invoke(std::unique_ptr<Invoke>& invoke) {
  const std::string command = invoke->command();
  const Page* page = invoke->page().get();
  const std::string label = page != nullptr ? page->window_label() : std::string();
  // An invoke without a page counts as not local and has an empty window label.
  const bool local = page != nullptr && page->local();

  if (command.starts_with(kPlatformPrefix)) {
    // Permission comes before the lookup, so a command that is neither granted nor known is
    // answered "not allowed", not "not found".
    if (!context_.commands.allows(command, label, local)) {
      invoke->reject(not_allowed_message(command, label));
      return;
    }
    std::string_view rest = std::string_view(command).substr(kPlatformPrefix.size());
    auto bar = rest.find('|');
    // For "plugin:window|center" the rest is "window|center": the service is "window" and it is
    // handed "center". Without a bar the service is null, and the test below stops before it calls
    // handle.
    Service* service = bar == std::string_view::npos ? nullptr : find_service(rest.substr(0, bar));
    // A service that returns false must leave the invoke in place, because it is rejected through
    // the same pointer.
    if (service == nullptr || !service->handle(*this, rest.substr(bar + 1), invoke)) {
      invoke->reject(command_not_found_message(command));
    }
    return;
  }
  // The program's own commands: only for the embedded front end.
  if (!local || !hooks_.invoke || !hooks_.invoke(*this, *invoke)) {
    if (!invoke->answered()) invoke->reject(command_not_found_message(command));
  }
}

void App::handle_menu_event(std::string_view id) {
  if (hooks_.menu_event) hooks_.menu_event(*this, id);
}

void App::page_closed(std::uint64_t page_id) {
  events_.drop_page(page_id);
  for (auto& service : services_) service->page_closed(page_id);
}

Result<void> App::run_setup() {
  if (!hooks_.setup) return {};
  return hooks_.setup(*this);
}

void App::run() {
  if (auto started = runtime_->start(*this); !started) {
    fatal("error while running the application: " + started.error());
  }
  if (auto set_up = run_setup(); !set_up) {
    fatal("error while running the setup hook: " + set_up.error());
  }
  int code = runtime_->run();
  std::fflush(stdout);
  std::exit(code);
}

Builder& Builder::plugin(std::unique_ptr<Service> service) {
  services_.push_back(std::move(service));
  return *this;
}

Builder& Builder::setup(SetupHook hook) {
  hooks_.setup = std::move(hook);
  return *this;
}

Builder& Builder::on_menu_event(MenuHook hook) {
  hooks_.menu_event = std::move(hook);
  return *this;
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  hooks_.invoke = std::move(handler);
  return *this;
}

Result<std::unique_ptr<App>> Builder::build_with(AppContext context,
                                                 std::unique_ptr<Runtime> runtime) {
  if (context.config.windows.empty()) return fail("the configuration lists no window");
  if (!runtime) return fail("no runtime for this platform");
  // Hooks and services are moved out only after both checks pass; a second build from the same
  // Builder would start without them.
  return std::make_unique<App>(std::move(context), std::move(runtime), std::move(hooks_),
                               std::move(services_));
}

}  // namespace host
