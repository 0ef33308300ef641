// sorvel-page-server [--port N] [--fend DIR] [--update-endpoint URL]... [--update-pubkey KEY]
// [--update-target FILE]: the application's start-up, served over HTTP. The update options point
// the updater at a test server on 127.0.0.1 and let an install replace FILE instead of a program.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "../services/updater.h"
#include "page_server.h"

int sorvel_app_main();

int main(int argc, char** argv) {
  host::PageServerOptions options;
  std::optional<host::UpdaterTestSetup> update_setup;
  auto setup = [&]() -> host::UpdaterTestSetup& {
    return update_setup ? *update_setup : update_setup.emplace();
  };
  for (int idx = 1; idx < argc; ++idx) {
    std::string arg = argv[idx];
    if (arg == "--port" && idx + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++idx], &end, 10);
      if (*end != '\0' || port < 0 || port > 65535) {
        std::fprintf(stderr, "sorvel-page-server: bad port %s\n", argv[idx]);
        return 2;
      }
      options.port = static_cast<int>(port);
    } else if (arg == "--fend" && idx + 1 < argc) {
      options.fend_dir = argv[++idx];
    } else if (arg == "--update-endpoint" && idx + 1 < argc) {
      setup().endpoints.push_back(argv[++idx]);
    } else if (arg == "--update-pubkey" && idx + 1 < argc) {
      setup().pubkey = argv[++idx];
    } else if (arg == "--update-target" && idx + 1 < argc) {
      setup().target = argv[++idx];
    } else {
      std::fprintf(stderr,
                   "usage: sorvel-page-server [--port N] [--fend DIR] [--update-endpoint URL]... "
                   "[--update-pubkey KEY] [--update-target FILE]\n");
      return 2;
    }
  }
  host::set_page_server_options(options);
  if (update_setup) host::set_updater_test_setup(std::move(*update_setup));
  return sorvel_app_main();
}
