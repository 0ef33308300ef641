#pragma once
// A platform service: a named group of page commands ("plugin:NAME|COMMAND"). The host checks the
// permission table before a command reaches its service.
#include <memory>
#include <string_view>

#include "invoke.h"

namespace host {

class App;

class Service {
 public:
  virtual ~Service() = default;
  virtual std::string_view name() const = 0;
  // Runs `command` (the part after "|") and answers `invoke`, now or later. Returns false, with
  // `invoke` untouched, when the service has no such command.
  virtual bool handle(App& app, std::string_view command, std::unique_ptr<Invoke>& invoke) = 0;
  // A page has gone; drop what belongs to it.
  virtual void page_closed(std::uint64_t /*page_id*/) {}
};

// A service's commands as a table of {name, member}.
template <typename S>
struct CommandDef {
  std::string_view name;
  void (S::*run)(App&, std::unique_ptr<Invoke>);
};

// The usual service: its name is S::kName and its commands the table S::kCommands.
template <typename S>
class TableService : public Service {
 public:
  std::string_view name() const override { return S::kName; }
  bool handle(App& app, std::string_view command, std::unique_ptr<Invoke>& invoke) override {
    for (const CommandDef<S>& def : S::kCommands) {
      if (def.name == command) {
        (static_cast<S&>(*this).*def.run)(app, std::move(invoke));
        return true;
      }
    }
    return false;
  }
};

}  // namespace host
