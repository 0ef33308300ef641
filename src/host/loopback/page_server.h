#pragma once
// The loopback page server: the host and the back end over HTTP on 127.0.0.1, for browser tests.
// One line with the page's address (and its secret token) goes to standard output, then it serves
// until it is killed. See src/host/README.md for its endpoints.
#include <filesystem>
#include <optional>

namespace host {

struct PageServerOptions {
  int port = 0;                                   // 0: any free port
  std::optional<std::filesystem::path> fend_dir;  // serve this folder instead of the embedded pages
};

// Set by the page server's main() before the application is built.
void set_page_server_options(PageServerOptions options);

}  // namespace host
