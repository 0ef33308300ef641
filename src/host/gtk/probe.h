#pragma once
// For the desktop smoke test only: a hook that the test build of the window (sorvel-desktop-probe)
// installs to drive the real window once its first page has loaded.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>

namespace host {
class App;
namespace gtk {

struct ProbeAccess {
  App& app;
  GtkWindow* window;
  WebKitWebView* view;
};

// Runs once, on the main thread, after the first page of the window has finished loading.
void set_probe_hook(std::function<void(ProbeAccess)> hook);

}  // namespace gtk
}  // namespace host
