#pragma once
// The shell-open service: "plugin:shell|open" opens a web address in the system's browser or a
// folder in the system's file browser, through the system's opener (never through a shell).
//
// The packaged configuration's open pattern (".*") would let the page open any file, programs
// included. We open only what the pages need: http, https and mailto addresses and existing
// folders; everything else is refused.
#include <memory>
#include <string>
#include <string_view>

#include "../result.h"
#include "../service.h"

namespace host {
std::unique_ptr<Service> make_shell_service();

// The address to hand to the opener for `target`, or the refusal. `open_pattern` must match the
// whole target too.
Result<std::string> shell_open_uri(std::string_view target, std::string_view open_pattern);
}  // namespace host
