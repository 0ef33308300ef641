// sorvel-requests: one request text per input line, one reply text per output line, one master
// state for the whole run. A tool for tests and benchmarks.
#include <iostream>
#include <optional>
#include <string>

#include "core/memory_tuning.h"
#include "processor/entry.h"

int main() {
  rend::tune_allocator();
  std::ios::sync_with_stdio(false);
  std::optional<rend::MasterState> state;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::cout << rend::handle_request(state, line) << '\n' << std::flush;
  }
  return 0;
}
