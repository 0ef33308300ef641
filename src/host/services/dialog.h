#pragma once
// The file dialog service: "plugin:dialog|open", the native dialog that opens one file.
#include <memory>

#include "../service.h"

namespace host {
std::unique_ptr<Service> make_dialog_service();
}  // namespace host
