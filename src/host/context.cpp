/*
 * Fills an AppContext from the data generated into the program and looks up window settings in it.
 * The version, the icon and the command table are checked on the way, and the first failure ends
 * the work with its message. The commands are resolved from the capability in the configuration,
 * so the configuration has to be set first.
 */
#include "context.h"

#include "generated.h"

namespace host {
namespace {
constexpr int kWindowIconSize = 256;
}

// The pointer refers into this context's config; null means no window has the label.
const WindowConfig* AppContext::window(std::string_view label) const {
  for (const WindowConfig& window : config.windows) {
    if (window.label == label) return &window;
  }
  return nullptr;
}

// On failure the fields set so far keep their new values.
Result<void> create_generated_context(AppContext& context) {
  context.config = generated::app_config();
  auto version = SemVer::parse(generated::package_version());
  if (!version) return fail(version.error());
  context.package =
      PackageInfo{generated::package_name(), std::move(*version), generated::package_authors(),
                  generated::package_description(), generated::package_package_name()};
  context.assets = generated::embedded_assets();
  std::string_view icon = generated::window_icon_rgba();
  // 256 x 256 pixels of 4 bytes make 262144 bytes.
  if (icon.size() != std::size_t{kWindowIconSize} * kWindowIconSize * 4) {
    return fail("The window icon is not a 256 x 256 RGBA image");
  }
  context.window_icon =
      WindowIcon{kWindowIconSize, kWindowIconSize,
                 std::span(reinterpret_cast<const std::uint8_t*>(icon.data()), icon.size())};
  auto commands = CommandTable::resolve(context.config.capability);
  if (!commands) return fail(commands.error());
  context.commands = std::move(*commands);
  context.page_api_script = generated::page_api_script();
  context.gtk_transport_script = generated::gtk_transport_script();
  context.loopback_transport_script = generated::loopback_transport_script();
  return {};
}

}  // namespace host
