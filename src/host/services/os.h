#pragma once
// The OS-information service. The page reads this information from `__SORVEL__.os` without a
// command; the service's commands exist but the permission set grants none of them.
#include <memory>

#include "../json.h"
#include "../service.h"

namespace host {
std::unique_ptr<Service> make_os_service();
// {"platform": "linux", "family": "unix", "arch": ..., "version": ..., "exe_extension": ""}
Json os_info();
}  // namespace host
