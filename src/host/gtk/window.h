#pragma once
// The desktop window "main" as the host's Window: every operation runs on the main thread, and
// fails once the window has been destroyed.
#include <gtk/gtk.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "../window.h"

namespace host::gtk {

std::string window_closed_message(std::string_view label);

class GtkWindowHandle final : public Window {
 public:
  GtkWindowHandle(std::string label, GtkWindow* window);
  std::string_view label() const override { return label_; }
  Result<void> close() override;
  Result<void> minimize() override;
  Result<void> maximize() override;
  Result<void> unmaximize() override;
  Result<bool> is_maximized() override;
  Result<bool> is_fullscreen() override;
  Result<void> set_fullscreen(bool on) override;
  Result<void> set_size(LogicalSize size) override;
  Result<void> center() override;
  Result<void> set_position(LogicalPosition position) override;
  Result<void> set_min_size(std::optional<LogicalSize> size) override;
  Result<void> set_max_size(std::optional<LogicalSize> size) override;
  // The window has been destroyed (main thread).
  void detach() { window_ = nullptr; }

 private:
  Result<void> on_main(std::function<void()> work);
  void apply_size_limits();                    // main thread
  void move_to_centre(int width, int height);  // main thread

  std::string label_;
  GtkWindow* window_;  // main thread only; null once destroyed
  std::atomic<bool> fullscreen_{false};
  std::optional<LogicalSize> min_size_;
  std::optional<LogicalSize> max_size_;
  // main thread: a resize asked for and not yet applied; a centring waiting for it
  bool resize_pending_ = false;
  bool center_pending_ = false;
};

}  // namespace host::gtk
