/*
 * Routes named events to page callbacks. emit collects the matching deliveries under mutex_ and
 * runs them after releasing it; with no live listener it queues the event in held_, which listen
 * later empties of that name. Listeners refer to their pages weakly, so registering does not keep
 * a page alive.
 */
#include "events.h"

#include <algorithm>

#include "rend/core/ascii.h"
#include "runtime.h"

namespace host {

bool valid_event_name(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, [](char c) {
    return rend::is_ascii_alphanumeric(c) || c == '-' || c == '/' || c == ':' || c == '_';
  });
}

namespace {
std::string invalid_event_message(std::string_view event) {
  return "Invalid event name \"" + std::string(event) +
         "\": use letters, digits, \"-\", \"/\", \":\" and \"_\"";
}
}  // namespace

Result<std::uint64_t> Events::listen(const std::shared_ptr<Page>& page, std::string_view event,
                                     std::uint64_t callback_id) {
  if (!valid_event_name(event)) return fail(invalid_event_message(event));
  std::uint64_t id = 0;
  std::vector<Json> waiting;
  {
    std::lock_guard lock(mutex_);
    id = next_id_++;
    listeners_.push_back({id, std::string(event), page->id(), page, callback_id});
    // Registering and claiming happen under one lock: an emit from another thread either finds the
    // new listener or has its event held in time to be claimed here. Claimed events leave held_,
    // so a second listener does not get them.
    std::erase_if(held_, [&](Held& held) {
      if (held.event != event) return false;
      waiting.push_back(
          Json{{"event", held.event}, {"id", id}, {"payload", std::move(held.payload)}});
      return true;
    });
  }
  // Outside the lock, as in emit.
  for (const Json& message : waiting) page->run_callback(callback_id, message);
  return id;
}

bool Events::unlisten(std::string_view event, std::uint64_t listener_id) {
  std::lock_guard lock(mutex_);
  // Both must match: the right id under another event's name removes nothing and gives false.
  return std::erase_if(listeners_, [&](const Listener& listener) {
           return listener.id == listener_id && listener.event == event;
         }) > 0;
}

Result<void> Events::emit(std::string_view event, const Json& payload) {
  if (!valid_event_name(event)) return fail(invalid_event_message(event));
  struct Delivery {
    std::shared_ptr<Page> page;
    std::uint64_t callback_id;
    Json message;
  };
  std::vector<Delivery> deliveries;
  {
    std::lock_guard lock(mutex_);
    for (const Listener& listener : listeners_) {
      if (listener.event != event) continue;
      // Null once the page is destroyed; its entry is passed over but stays in listeners_ until
      // drop_page or unlisten. If only such entries match, the event is held.
      if (auto page = listener.page.lock()) {
        deliveries.push_back(
            {std::move(page), listener.callback_id,
             Json{{"event", listener.event}, {"id", listener.id}, {"payload", payload}}});
      }
    }
    if (deliveries.empty()) {
      // Events of all names share the 64 places: the 65th pushes out the oldest, whatever its
      // name.
      if (held_.size() == kMaxHeldEvents) held_.erase(held_.begin());
      held_.push_back({std::string(event), payload});
    }
  }
  // Outside the lock: a page's callback may listen or unlisten in turn.
  for (const Delivery& delivery : deliveries) {
    delivery.page->run_callback(delivery.callback_id, delivery.message);
  }
  return {};
}

void Events::drop_page(std::uint64_t page_id) {
  std::lock_guard lock(mutex_);
  std::erase_if(listeners_, [&](const Listener& listener) { return listener.page_id == page_id; });
}

std::size_t Events::listener_count(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return std::ranges::count(listeners_, event, &Listener::event);
}

}  // namespace host
