#pragma once
// A window of the application, as the menu handler and the window service act on it. Sizes and
// positions are logical pixels. Implementations may be called from any thread.
#include <optional>
#include <string_view>

#include "result.h"

namespace host {

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string_view label() const = 0;
  virtual Result<void> close() = 0;
  virtual Result<void> minimize() = 0;
  virtual Result<void> maximize() = 0;
  virtual Result<void> unmaximize() = 0;
  virtual Result<bool> is_maximized() = 0;
  virtual Result<bool> is_fullscreen() = 0;
  virtual Result<void> set_fullscreen(bool on) = 0;
  virtual Result<void> set_size(LogicalSize size) = 0;
  virtual Result<void> center() = 0;
  virtual Result<void> set_position(LogicalPosition position) = 0;
  virtual Result<void> set_min_size(std::optional<LogicalSize> size) = 0;
  virtual Result<void> set_max_size(std::optional<LogicalSize> size) = 0;
};

}  // namespace host
