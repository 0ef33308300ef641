/*
 * Restarts or ends the application at a page's request. Both commands check what they need first
 * and reject without touching the process. A restart that succeeds for real does not come back, so
 * its caller sees an answer mainly on failure.
 */
#include "process.h"

#include <limits>

#include "../app.h"

namespace host {
namespace {

class ProcessService final : public TableService<ProcessService> {
 public:
  static constexpr std::string_view kName = "process";

 private:
  void restart(App& app, std::unique_ptr<Invoke> invoke) {
    if (app.executable_path().empty()) {
      return invoke->reject("Cannot restart: the program file is not known");
    }
    auto restarted = app.runtime().restart(app.executable_path());
    if (!restarted) return invoke->reject(restarted.error());
    invoke->resolve(nullptr);  // a runtime that only records the restart answers
  }

  void exit(App& app, std::unique_ptr<Invoke> invoke) {
    auto code = invoke->arg("code");
    if (!code) return invoke->reject(code.error());
    // The type is tested before the value is read, and the range before the cast below, so with a
    // 32-bit int 2147483648 is refused and not wrapped.
    if (!(*code)->is_number_integer() ||
        (*code)->get<std::int64_t>() < std::numeric_limits<int>::min() ||
        (*code)->get<std::int64_t>() > std::numeric_limits<int>::max()) {
      return invoke->reject(invoke->arg_error("code", "expected an integer exit code"));
    }
    // Answered before the exit starts, while the page can still be there to receive it.
    invoke->resolve(nullptr);
    app.exit(static_cast<int>((*code)->get<std::int64_t>()));
  }

 public:
  static constexpr CommandDef<ProcessService> kCommands[] = {
      {"restart", &ProcessService::restart},
      {"exit", &ProcessService::exit},
  };
};

}  // namespace

std::unique_ptr<Service> make_process_service() { return std::make_unique<ProcessService>(); }

}  // namespace host
