#pragma once
// The process service: "plugin:process|restart" starts the program file again (after an update,
// the new one); "plugin:process|exit" ends the application with a code.
#include <memory>

#include "../service.h"

namespace host {
std::unique_ptr<Service> make_process_service();
}  // namespace host
