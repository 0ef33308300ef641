#pragma once
// The core window service: size, centre, position and size limits of a window, by label.
#include <memory>
#include <optional>

#include "../json.h"
#include "../result.h"
#include "../service.h"
#include "../window.h"

namespace host {
std::unique_ptr<Service> make_window_service();

// Reads {width, height} (also wrapped as {"Logical": {...}} or {"Physical": {...}}).
Result<LogicalSize> parse_size(const Json& value);
Result<LogicalPosition> parse_position(const Json& value);
}  // namespace host
