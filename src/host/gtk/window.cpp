/*
 * Carries out the window operations on the main thread, whichever thread asks, and fails them once
 * the window is closed. Most go through on_main, which makes that check and waits for the work.
 * Sizes are only requests to the window system, so set_size, center, the configure-event handler
 * and a timer share two flags, resize_pending_ and center_pending_, that delay a centring until
 * the new size is known.
 */
#include "window.h"

#include <cmath>

#include "main_thread.h"

namespace host::gtk {
namespace {
constexpr guint kResizeAnswerMs = 500;
}  // namespace

// The state handler also catches full-screen changes that did not come through set_fullscreen.
// Both handlers return FALSE so that GTK goes on handling the event.
GtkWindowHandle::GtkWindowHandle(std::string label, GtkWindow* window)
    : label_(std::move(label)), window_(window) {
  g_signal_connect(window_, "window-state-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer self) {
                     static_cast<GtkWindowHandle*>(self)->fullscreen_ =
                         (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
                     return FALSE;
                   }),
                   this);
  // A resize is applied when the window system answers it; a centring asked for before that
  // waits for the answer, so that it centres the new size rather than the old one.
  g_signal_connect_after(window_, "configure-event",
                         G_CALLBACK(+[](GtkWidget*, GdkEventConfigure* event, gpointer self) {
                           auto* handle = static_cast<GtkWindowHandle*>(self);
                           // Any configure event counts as the answer, whatever size it reports.
                           // center_pending_ is cleared before the move, so the event caused by
                           // the move does not centre again.
                           handle->resize_pending_ = false;
                           if (handle->center_pending_) {
                             handle->center_pending_ = false;
                             handle->move_to_centre(event->width, event->height);
                           }
                           return FALSE;
                         }),
                         this);
}

std::string window_closed_message(std::string_view label) {
  return "The window \"" + std::string(label) + "\" is closed";
}

// The check runs on the main thread, just before `work`, because the window may close while the
// call is queued. Success means that the request was made, not that the window system has granted
// it.
Result<void> GtkWindowHandle::on_main(std::function<void()> work) {
  return run_on_main<Result<void>>([&]() -> Result<void> {
    if (window_ == nullptr) return fail(window_closed_message(label_));
    work();
    return {};
  });
}

Result<void> GtkWindowHandle::close() {
  return on_main([this] { gtk_window_close(window_); });
}

Result<void> GtkWindowHandle::minimize() {
  return on_main([this] { gtk_window_iconify(window_); });
}

Result<void> GtkWindowHandle::maximize() {
  return on_main([this] { gtk_window_maximize(window_); });
}

Result<void> GtkWindowHandle::unmaximize() {
  return on_main([this] { gtk_window_unmaximize(window_); });
}

Result<bool> GtkWindowHandle::is_maximized() {
  return run_on_main<Result<bool>>([this]() -> Result<bool> {
    if (window_ == nullptr) return fail(window_closed_message(label_));
    return gtk_window_is_maximized(window_) != FALSE;
  });
}

// Reads the last known state without going to the main thread, so it neither waits nor fails for a
// closed window.
Result<bool> GtkWindowHandle::is_fullscreen() { return fullscreen_.load(); }

Result<void> GtkWindowHandle::set_fullscreen(bool on) {
  return on_main([this, on] {
    if (on) {
      gtk_window_fullscreen(window_);
    } else {
      gtk_window_unfullscreen(window_);
    }
    // Set at once, so that a query right after this call sees the new value before the window
    // system has reported it.
    fullscreen_ = on;
  });
}

Result<void> GtkWindowHandle::set_size(LogicalSize size) {
  return on_main([this, size] {
    const int width = static_cast<int>(std::lround(size.width));
    const int height = static_cast<int>(std::lround(size.height));
    int current_width = 0;
    int current_height = 0;
    // Read before the resize, to tell whether anything changes. Asking for 800 by 600 when the
    // window already has that size sets no pending flag, as no answer would come to clear it.
    gtk_window_get_size(window_, &current_width, &current_height);
    gtk_window_resize(window_, width, height);
    // Only a visible window that changes size hears back from the window system.
    if (gtk_widget_get_visible(GTK_WIDGET(window_)) &&
        (width != current_width || height != current_height)) {
      resize_pending_ = true;
    }
  });
}

// Centres within the work area, which leaves out panels. With an area at (0, 30) of 1920 by 1050,
// a window of 800 by 600 goes to x = 1120 / 2 = 560 and y = 30 + 450 / 2 = 255. A window not yet
// realized has no surface, so the primary monitor is used, then the first; with no monitor the
// window stays put.
void GtkWindowHandle::move_to_centre(int width, int height) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkMonitor* monitor = surface != nullptr ? gdk_display_get_monitor_at_window(display, surface)
                                           : gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  gtk_window_move(window_, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

Result<void> GtkWindowHandle::center() {
  return on_main([this] {
    if (resize_pending_) {
      // Should the window system never answer (a size it refused), centre the size there is.
      if (!center_pending_) {
        // Further calls while a centring is waiting add no timer.
        g_timeout_add(
            kResizeAnswerMs,
            +[](gpointer self) -> gboolean {
              auto* handle = static_cast<GtkWindowHandle*>(self);
              // If the configure event came first, it has cleared center_pending_ and there is
              // nothing left to do.
              if (handle->center_pending_ && handle->window_ != nullptr) {
                handle->resize_pending_ = handle->center_pending_ = false;
                int width = 0;
                int height = 0;
                gtk_window_get_size(handle->window_, &width, &height);
                handle->move_to_centre(width, height);
              }
              return G_SOURCE_REMOVE;
            },
            this);
      }
      center_pending_ = true;
      return;
    }
    int width = 0;
    int height = 0;
    gtk_window_get_size(window_, &width, &height);
    move_to_centre(width, height);
  });
}

Result<void> GtkWindowHandle::set_position(LogicalPosition position) {
  return on_main([this, position] {
    gtk_window_move(window_, static_cast<int>(std::lround(position.x)),
                    static_cast<int>(std::lround(position.y)));
  });
}

// Each call replaces the window's earlier hints, so both stored limits are sent together. The mask
// names the fields that count: with only a minimum set, the zero maximum is ignored, and with
// neither the mask is 0 and the window is unlimited.
void GtkWindowHandle::apply_size_limits() {
  GdkGeometry geometry{};
  int mask = 0;
  if (min_size_) {
    geometry.min_width = static_cast<int>(std::lround(min_size_->width));
    geometry.min_height = static_cast<int>(std::lround(min_size_->height));
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (max_size_) {
    geometry.max_width = static_cast<int>(std::lround(max_size_->width));
    geometry.max_height = static_cast<int>(std::lround(max_size_->height));
    mask |= GDK_HINT_MAX_SIZE;
  }
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, static_cast<GdkWindowHints>(mask));
}

// An empty `size` lifts the minimum and leaves the maximum as it was.
Result<void> GtkWindowHandle::set_min_size(std::optional<LogicalSize> size) {
  return on_main([this, size] {
    min_size_ = size;
    apply_size_limits();
  });
}

Result<void> GtkWindowHandle::set_max_size(std::optional<LogicalSize> size) {
  return on_main([this, size] {
    max_size_ = size;
    apply_size_limits();
  });
}

}  // namespace host::gtk
