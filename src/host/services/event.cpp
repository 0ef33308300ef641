/*
 * Lets pages subscribe to the application's events, unsubscribe and send their own. Each command
 * checks its arguments first and then hands the work to the app, which keeps the listeners; this
 * service has no state.
 */
#include "event.h"

#include "../app.h"

namespace host {
namespace {

class EventService final : public TableService<EventService> {
 public:
  static constexpr std::string_view kName = "event";

 private:
  void listen(App& app, std::unique_ptr<Invoke> invoke) {
    auto event = invoke->text_arg("event");
    auto handler = invoke->id_arg("handler");
    if (!event) return invoke->reject(event.error());
    if (!handler) return invoke->reject(handler.error());
    // A request can arrive without a page, and a listener needs one whose callback it can run.
    if (!invoke->page()) return invoke->reject("Only a page can listen for events");
    auto id = app.events().listen(invoke->page(), *event, *handler);
    if (!id) return invoke->reject(id.error());
    // The page needs this id again, as "eventId", to unlisten.
    invoke->resolve(*id);
  }

  void unlisten(App& app, std::unique_ptr<Invoke> invoke) {
    auto event = invoke->text_arg("event");
    auto event_id = invoke->id_arg("eventId");
    if (!event) return invoke->reject(event.error());
    if (!event_id) return invoke->reject(event_id.error());
    // Nothing is reported back from here, so the page gets null whatever the id was.
    app.events().unlisten(*event, *event_id);
    invoke->resolve(nullptr);
  }

  void emit(App& app, std::unique_ptr<Invoke> invoke) {
    auto event = invoke->text_arg("event");
    if (!event) return invoke->reject(event.error());
    // A missing payload is sent as null and is not an error.
    auto payload = invoke->args().value("payload", Json());
    auto emitted = app.emit(*event, payload);
    if (!emitted) return invoke->reject(emitted.error());
    invoke->resolve(nullptr);
  }

 public:
  static constexpr CommandDef<EventService> kCommands[] = {
      {"listen", &EventService::listen},
      {"unlisten", &EventService::unlisten},
      {"emit", &EventService::emit},
  };
};

}  // namespace

std::unique_ptr<Service> make_event_service() { return std::make_unique<EventService>(); }

}  // namespace host
