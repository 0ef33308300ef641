/*
 * Reads the system's description with uname and serves it field by field. Each command builds the
 * whole object afresh and answers with one member of it.
 */
#include "os.h"

#include <sys/utsname.h>

#include "../app.h"

namespace host {

Json os_info() {
  utsname name{};
  std::string arch = "unknown";
  std::string version;
  // If uname fails, the architecture stays "unknown" and the version empty, so callers still get
  // every field.
  if (::uname(&name) == 0) {
    arch = name.machine;
    version = name.release;
  }
  return Json{{"platform", "linux"},
              {"family", "unix"},
              {"arch", arch},
              {"version", version},
              {"exe_extension", ""}};
}

namespace {

class OsService final : public Service {
 public:
  std::string_view name() const override { return "os"; }
  bool handle(App&, std::string_view command, std::unique_ptr<Invoke>& invoke) override {
    // Pairs of command and field of os_info: "os_type" has no field of its own and answers with
    // "platform".
    static constexpr std::pair<std::string_view, std::string_view> kFields[] = {
        {"platform", "platform"}, {"os_type", "platform"}, {"family", "family"},
        {"arch", "arch"},         {"version", "version"},  {"exe_extension", "exe_extension"}};
    for (auto [command_name, field] : kFields) {
      if (command == command_name) {
        invoke->resolve(os_info()[std::string(field)]);
        return true;
      }
    }
    return false;
  }
};

}  // namespace

std::unique_ptr<Service> make_os_service() { return std::make_unique<OsService>(); }

}  // namespace host
