#pragma once
// The application context: everything the host needs to open the program's window, fixed when the
// program is built (config/ and the front end's build output, compiled in by the build step).
// It is filled once at start and read-only afterwards, shared by the host's threads without locks.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "assets.h"
#include "permissions.h"
#include "result.h"
#include "semver.h"

namespace host {

// The window record. Members not set by the configuration keep the host's defaults below.
struct WindowConfig {
  std::string_view label = "main";
  std::string_view url = "index.html";
  std::string_view title = "Sorvel";
  double width = 800;
  double height = 600;
  std::optional<double> x, y;
  std::optional<double> min_width, min_height, max_width, max_height;
  bool create = true;
  bool drag_drop_enabled = true;
  bool transparent = false;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus = true;
  bool visible = true;
  bool decorations = true;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
};

struct UpdaterConfig {
  std::span<const std::string_view> endpoints;
  std::string_view pubkey;  // base64 of a minisign public-key file
  std::string_view install_mode;
};

struct ShellConfig {
  std::string_view open;  // the configured open pattern; see services/shell.cpp
};

struct PackageInfo {
  std::string_view name;
  SemVer version;
  std::string_view authors;
  std::string_view description;
  std::string_view package_name;
};

struct AppConfig {
  std::string_view product_name;
  std::string_view version;
  std::string_view identifier;
  std::span<const WindowConfig> windows;
  Capability capability;
  std::string_view frontend_dist;
  std::string_view dev_url;
  std::span<const std::string_view> bundle_icons;
  UpdaterConfig updater;
  ShellConfig shell;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;  // rows from the top, 8 bits per channel
};

struct AppContext {
  AppConfig config;
  PackageInfo package;
  std::span<const AssetEntry> assets;  // sorted by key
  WindowIcon window_icon;
  CommandTable commands;             // resolved from the capability for its windows
  std::string_view page_api_script;  // the page API, a function of (transport, os)
  std::string_view gtk_transport_script;
  std::string_view loopback_transport_script;

  const WindowConfig* window(std::string_view label) const;
};

// Fills `context` from the compiled-in data and resolves the command table. Fails only when the
// compiled-in data is inconsistent (an unknown permission, a bad version).
Result<void> create_generated_context(AppContext& context);

}  // namespace host
