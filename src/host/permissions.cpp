/*
 * Turns the permissions a capability lists into a table that answers whether a window may call a
 * command. A static catalogue maps each permission identifier to its commands;
 * CommandTable::resolve looks the identifiers up there and records a grant for each pairing of
 * command and window pattern. It sorts the entries by command at the end, which find() needs for
 * its binary search, and allows() then tests the grants of the entry found.
 */
#include "permissions.h"

#include <algorithm>
#include <array>

namespace host {
namespace {

// The catalogue entries are static arrays so that PermissionDef can hold spans over them.
constexpr std::string_view kShellOpen[] = {"plugin:shell|open"};
constexpr std::string_view kShellExecute[] = {"plugin:shell|execute"};
constexpr std::string_view kShellKill[] = {"plugin:shell|kill"};
constexpr std::string_view kShellSpawn[] = {"plugin:shell|spawn"};
constexpr std::string_view kShellStdinWrite[] = {"plugin:shell|stdin_write"};
constexpr std::string_view kDialogOpen[] = {"plugin:dialog|open"};
constexpr std::string_view kDialogSave[] = {"plugin:dialog|save"};
constexpr std::string_view kDialogMessage[] = {"plugin:dialog|message"};
constexpr std::string_view kDialogAsk[] = {"plugin:dialog|ask"};
constexpr std::string_view kDialogConfirm[] = {"plugin:dialog|confirm"};
// Holds the same four commands that the single updater permissions below give one by one. A
// capability listing both kinds gets one entry per command, with grants from each permission.
constexpr std::string_view kUpdaterDefault[] = {"plugin:updater|check", "plugin:updater|download",
                                                "plugin:updater|install",
                                                "plugin:updater|download_and_install"};
constexpr std::string_view kUpdaterCheck[] = {"plugin:updater|check"};
constexpr std::string_view kUpdaterDownload[] = {"plugin:updater|download"};
constexpr std::string_view kUpdaterInstall[] = {"plugin:updater|install"};
constexpr std::string_view kUpdaterDownloadAndInstall[] = {"plugin:updater|download_and_install"};
constexpr std::string_view kProcessRestart[] = {"plugin:process|restart"};
constexpr std::string_view kProcessExit[] = {"plugin:process|exit"};
// The catalogue has no narrower store permission, so a capability gets these commands together or
// not at all.
constexpr std::string_view kStoreDefault[] = {
    "plugin:store|clear",     "plugin:store|delete", "plugin:store|entries", "plugin:store|get",
    "plugin:store|get_store", "plugin:store|has",    "plugin:store|keys",    "plugin:store|length",
    "plugin:store|load",      "plugin:store|reload", "plugin:store|reset",   "plugin:store|save",
    "plugin:store|set",       "plugin:store|values"};
// As with the store, these commands are granted only as a group.
constexpr std::string_view kOsDefault[] = {
    "plugin:os|arch",    "plugin:os|platform", "plugin:os|family",   "plugin:os|version",
    "plugin:os|os_type", "plugin:os|locale",   "plugin:os|hostname", "plugin:os|exe_extension"};
constexpr std::string_view kWindowSetSize[] = {"plugin:window|set_size"};
constexpr std::string_view kWindowCenter[] = {"plugin:window|center"};
constexpr std::string_view kWindowSetPosition[] = {"plugin:window|set_position"};
constexpr std::string_view kWindowSetMinSize[] = {"plugin:window|set_min_size"};
constexpr std::string_view kWindowSetMaxSize[] = {"plugin:window|set_max_size"};
constexpr std::string_view kWindowClose[] = {"plugin:window|close"};
constexpr std::string_view kWindowMinimize[] = {"plugin:window|minimize"};
constexpr std::string_view kWindowMaximize[] = {"plugin:window|maximize"};
constexpr std::string_view kWindowSetFullscreen[] = {"plugin:window|set_fullscreen"};
constexpr std::string_view kEventListen[] = {"plugin:event|listen"};
constexpr std::string_view kEventUnlisten[] = {"plugin:event|unlisten"};
constexpr std::string_view kEventEmit[] = {"plugin:event|emit"};

// Identifiers must be unique, since resolve() takes the first match and a second definition would
// be ignored. The order is free because the search is linear. A command array has no effect until
// it is listed here.
constexpr PermissionDef kCatalogue[] = {
    {"shell:allow-open", kShellOpen},
    {"shell:allow-execute", kShellExecute},
    {"shell:allow-kill", kShellKill},
    {"shell:allow-spawn", kShellSpawn},
    {"shell:allow-stdin-write", kShellStdinWrite},
    {"dialog:allow-open", kDialogOpen},
    {"dialog:allow-save", kDialogSave},
    {"dialog:allow-message", kDialogMessage},
    {"dialog:allow-ask", kDialogAsk},
    {"dialog:allow-confirm", kDialogConfirm},
    {"updater:default", kUpdaterDefault},
    {"updater:allow-check", kUpdaterCheck},
    {"updater:allow-download", kUpdaterDownload},
    {"updater:allow-install", kUpdaterInstall},
    {"updater:allow-download-and-install", kUpdaterDownloadAndInstall},
    {"process:allow-restart", kProcessRestart},
    {"process:allow-exit", kProcessExit},
    {"store:default", kStoreDefault},
    {"os:default", kOsDefault},
    {"core:window:allow-set-size", kWindowSetSize},
    {"core:window:allow-center", kWindowCenter},
    {"core:window:allow-set-position", kWindowSetPosition},
    {"core:window:allow-set-min-size", kWindowSetMinSize},
    {"core:window:allow-set-max-size", kWindowSetMaxSize},
    {"core:window:allow-close", kWindowClose},
    {"core:window:allow-minimize", kWindowMinimize},
    {"core:window:allow-maximize", kWindowMaximize},
    {"core:window:allow-set-fullscreen", kWindowSetFullscreen},
    {"core:event:allow-listen", kEventListen},
    {"core:event:allow-unlisten", kEventUnlisten},
    {"core:event:allow-emit", kEventEmit},
};

// "*" is a wildcard only as the whole pattern: "main-*" matches just a window with exactly that
// label. The comparison is case-sensitive.
bool window_matches(std::string_view pattern, std::string_view label) {
  return pattern == "*" || pattern == label;
}

}  // namespace

// The span views static storage, so it stays valid for the whole run of the program.
std::span<const PermissionDef> permission_catalogue() { return kCatalogue; }

Result<CommandTable> CommandTable::resolve(const Capability& capability) {
  CommandTable table;
  for (std::string_view permission : capability.permissions) {
    auto def = std::ranges::find(kCatalogue, permission, &PermissionDef::identifier);
    // One unknown identifier fails the whole capability, so a misspelled permission is reported
    // rather than skipped and no partial table is returned.
    if (def == std::end(kCatalogue)) {
      return fail("Unknown permission \"" + std::string(permission) + "\" in capability \"" +
                  std::string(capability.identifier) + "\"");
    }
    for (std::string_view command : def->commands) {
      // Several permissions can name the same command, so its entry is looked up first and their
      // grants gather in one place. The search is linear because the entries are not sorted yet.
      auto entry = std::ranges::find(table.entries_, command, &CommandEntry::command);
      if (entry == table.entries_.end()) {
        table.entries_.push_back({std::string(command), {}});
        // push_back may move the elements and invalidate `entry`, so it is taken again from the
        // vector.
        entry = table.entries_.end() - 1;
      }
      // Two windows give two grants per command. With no windows the entry exists but has no
      // grants: find() returns it, yet allows() refuses every call.
      for (std::string_view window : capability.windows) {
        entry->grants.push_back({def->identifier, capability.local, window});
      }
    }
  }
  // Has to follow the last insertion, as new entries are appended in the order of the permissions
  // while find() expects them in order of command.
  std::ranges::sort(table.entries_, {}, &CommandEntry::command);
  return table;
}

// Returns a pointer into entries_, or null when no permission named the command; it must not be
// used after the table is gone.
const CommandEntry* CommandTable::find(std::string_view command) const {
  auto entry = std::ranges::lower_bound(entries_, command, {}, &CommandEntry::command);
  // lower_bound gives the first command not less than the one sought, which may be a different
  // one: "plugin:shell|exec" can land on "plugin:shell|execute". Hence the test for equality.
  return entry != entries_.end() && entry->command == command ? &*entry : nullptr;
}

bool CommandTable::allows(std::string_view command, std::string_view window_label,
                          bool local) const {
  const CommandEntry* entry = find(command);
  if (entry == nullptr) return false;
  return std::ranges::any_of(entry->grants, [&](const Grant& grant) {
    // Both conditions must hold within one grant. A grant with `local` true does not cover a call
    // with `local` false, nor the reverse, even when its pattern is "*".
    return grant.local == local && window_matches(grant.window_pattern, window_label);
  });
}

std::string not_allowed_message(std::string_view command, std::string_view window_label) {
  return std::string(command) + " not allowed: the window \"" + std::string(window_label) +
         "\" has no permission for it";
}

}  // namespace host
