#pragma once
// The core event service: "plugin:event|listen", "unlisten" and "emit".
#include <memory>

#include "../service.h"

namespace host {
std::unique_ptr<Service> make_event_service();
}  // namespace host
