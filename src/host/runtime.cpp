/*
 * Gives each page an id counted up from 1, unique across threads.
 */
#include "runtime.h"

#include <atomic>

namespace host {

Page::Page(std::string window_label, bool local)
    : window_label_(std::move(window_label)), local_(local) {
  static std::atomic<std::uint64_t> next_id{1};
  id_ = next_id++;
}

}  // namespace host
