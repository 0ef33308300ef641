#pragma once
// Permissions: the capability of the packaged configuration, the host's permission catalogue and
// the command table resolved from them. Every platform command a page invokes ("plugin:…") is
// checked against the table; the program's own commands (call_backend) are not platform commands.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace host {

struct Capability {
  std::string_view identifier;
  std::string_view description;
  bool local = true;  // applies to the embedded front end only
  std::span<const std::string_view> windows;
  std::span<const std::string_view> permissions;
};

// One permission of the host's catalogue and the platform commands it grants.
struct PermissionDef {
  std::string_view identifier;
  std::span<const std::string_view> commands;
};
std::span<const PermissionDef> permission_catalogue();

struct Grant {
  std::string_view permission;
  bool local = true;
  std::string_view window_pattern;  // a window label, or "*" for every window
};

struct CommandEntry {
  std::string command;
  std::vector<Grant> grants;
};

class CommandTable {
 public:
  // Resolves every permission of `capability` through the catalogue. An unknown permission fails.
  static Result<CommandTable> resolve(const Capability& capability);

  // True when a grant covers `command` for that window and kind of content.
  bool allows(std::string_view command, std::string_view window_label, bool local) const;
  const CommandEntry* find(std::string_view command) const;
  std::span<const CommandEntry> entries() const { return entries_; }

 private:
  std::vector<CommandEntry> entries_;  // sorted by command
};

// The page's error for a platform command that the table does not grant.
std::string not_allowed_message(std::string_view command, std::string_view window_label);

}  // namespace host
