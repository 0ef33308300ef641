// sorvel-page-server [--port N] [--fend DIR]: the application's start-up, served over HTTP.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "page_server.h"

int sorvel_app_main();

int main(int argc, char** argv) {
  host::PageServerOptions options;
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
    } else {
      std::fprintf(stderr, "usage: sorvel-page-server [--port N] [--fend DIR]\n");
      return 2;
    }
  }
  host::set_page_server_options(options);
  return sorvel_app_main();
}
