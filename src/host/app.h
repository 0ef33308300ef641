#pragma once
// The application: built once from the builder (services and the program's three hooks) and the
// application context, then run. The App is the handle every hook, service and transport gets.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "context.h"
#include "events.h"
#include "invoke.h"
#include "menu.h"
#include "result.h"
#include "runtime.h"
#include "service.h"
#include "work_queue.h"

namespace host {

class App;

// Runs once when the event loop starts, after the windows exist and before any command arrives.
using SetupHook = std::function<Result<void>(App&)>;
// Runs for every menu event with the item's id.
using MenuHook = std::function<void(App&, std::string_view id)>;
// Runs for every command that is not a platform command. Returns false, without answering, when
// the command is not one of the program's; the host then answers that it does not exist.
using InvokeHandler = std::function<bool(App&, Invoke&)>;

struct Hooks {
  SetupHook setup;
  MenuHook menu_event;
  InvokeHandler invoke;
};

class App {
 public:
  static constexpr unsigned kPlatformCommandThreads = 6;

  App(AppContext context, std::unique_ptr<Runtime> runtime, Hooks hooks,
      std::vector<std::unique_ptr<Service>> services);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppContext& context() const { return context_; }
  Runtime& runtime() { return *runtime_; }
  Events& events() { return events_; }

  // Managed state, one value per type. False when a value of that type is already managed.
  template <typename T, typename... Args>
  bool manage(Args&&... args) {
    std::lock_guard lock(state_mutex_);
    auto [slot, inserted] = states_.try_emplace(std::type_index(typeid(T)));
    if (inserted) slot->second = std::make_shared<T>(std::forward<Args>(args)...);
    return inserted;
  }
  // The managed value of type T, or the host's state error naming `field` and the command.
  template <typename T>
  Result<T*> state(const Invoke& invoke, std::string_view field) {
    std::lock_guard lock(state_mutex_);
    auto slot = states_.find(std::type_index(typeid(T)));
    if (slot == states_.end()) return fail(state_error(invoke, field));
    return static_cast<T*>(slot->second.get());
  }

  Result<void> emit(std::string_view event, const Json& payload);
  std::shared_ptr<Window> get_window(std::string_view label);
  void exit(int code);
  Result<void> set_menu(Menu menu);
  // The menu set by setup (empty before).
  Menu menu() const;

  // Entry point of the transports for the page's commands: call it on the thread that receives
  // them, in the order the page sent them; it returns at once. The program's own commands run one
  // at a time, in that order, on a thread of their own, so that requests to the back end keep the
  // page's order. Platform commands run on a pool, where a slow one (a download, a dialog) holds
  // up neither the back end nor each other.
  void submit_invoke(std::unique_ptr<Invoke> invoke);
  // Routes one command and runs it on the calling thread.
  void handle_invoke(std::unique_ptr<Invoke> invoke);
  // Entry points of the transports. Any thread.
  void handle_menu_event(std::string_view id);
  void page_closed(std::uint64_t page_id);

  // Runs the setup hook (the transports call run(); tests call this directly).
  Result<void> run_setup();
  // Starts the runtime, runs setup and the event loop, and ends the process with the loop's exit
  // code. A failure of the runtime or of setup is fatal (exit code 101).
  [[noreturn]] void run();

  std::uint64_t next_resource_id() { return next_resource_id_++; }
  // The program file as it was at start (install replaces it; restart starts it again).
  const std::string& executable_path() const { return executable_path_; }

 private:
  static std::string state_error(const Invoke& invoke, std::string_view field);
  Service* find_service(std::string_view name);
  void route_invoke(std::unique_ptr<Invoke>& invoke);

  AppContext context_;
  std::unique_ptr<Runtime> runtime_;
  Hooks hooks_;
  std::vector<std::unique_ptr<Service>> services_;
  Events events_;
  mutable std::mutex state_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  mutable std::mutex menu_mutex_;
  Menu menu_;
  std::atomic<std::uint64_t> next_resource_id_{1};
  std::string executable_path_;
  // Last, so that they are joined before anything their jobs use goes.
  WorkQueue program_commands_{1};
  WorkQueue platform_commands_{kPlatformCommandThreads};
};

class Builder {
 public:
  Builder& plugin(std::unique_ptr<Service> service);
  Builder& setup(SetupHook hook);
  Builder& on_menu_event(MenuHook hook);
  Builder& invoke_handler(InvokeHandler handler);
  // Builds the application on this build's runtime: defined by the transport library that is
  // linked (gtk/ for the desktop, loopback/ for the page server).
  Result<std::unique_ptr<App>> build(AppContext context);
  Result<std::unique_ptr<App>> build_with(AppContext context, std::unique_ptr<Runtime> runtime);

 private:
  Hooks hooks_;
  std::vector<std::unique_ptr<Service>> services_;
};

// Writes `message` to standard error and ends the process with exit code 101.
[[noreturn]] void fatal(std::string_view message);

}  // namespace host
