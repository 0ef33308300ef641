#pragma once
// Application-wide events: pages listen by name; an emit reaches every listener of every live page
// in the order the listeners were registered. A listener's callback receives
// {"event": name, "id": listener id, "payload": payload}.
//
// An event that nobody listens for yet is held and goes to the first listener that registers for
// it: a page listens a moment after it loads, and a menu click or a file drop in between must not
// be lost. At most kMaxHeldEvents are held; the oldest give way.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "json.h"
#include "result.h"

namespace host {

class Page;

// Event names: letters, digits, "-", "/", ":" and "_"; not empty.
bool valid_event_name(std::string_view name);

class Events {
 public:
  static constexpr std::size_t kMaxHeldEvents = 64;

  Result<std::uint64_t> listen(const std::shared_ptr<Page>& page, std::string_view event,
                               std::uint64_t callback_id);
  // False when no such listener exists.
  bool unlisten(std::string_view event, std::uint64_t listener_id);
  Result<void> emit(std::string_view event, const Json& payload);
  void drop_page(std::uint64_t page_id);
  std::size_t listener_count(std::string_view event) const;

 private:
  struct Listener {
    std::uint64_t id;
    std::string event;
    std::uint64_t page_id;
    std::weak_ptr<Page> page;
    std::uint64_t callback_id;
  };
  struct Held {
    std::string event;
    Json payload;
  };
  mutable std::mutex mutex_;
  std::vector<Listener> listeners_;
  std::vector<Held> held_;
  std::uint64_t next_id_ = 1;
};

}  // namespace host
