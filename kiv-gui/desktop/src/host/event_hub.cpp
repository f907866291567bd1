// EventHub: events handed to the main loop, then held or run in the page.
#include "host/event_hub.hpp"

#include <utility>

#include "host/main_loop.hpp"
#include "host/scripts.hpp"

namespace kiv::desktop::host {

void EventHub::send(std::string name, std::string payload) {
  auto self = shared_from_this();
  post_to_main([self, e = PendingEvent{std::move(name), std::move(payload)}]() mutable {
    self->deliver(self->queue_.push(std::move(e)));
  });
}

void EventHub::deliver(const std::vector<PendingEvent>& events) {
  if (!target_) return;
  for (const PendingEvent& e : events)
    target_->run_script(event_dispatch_script(e.name, e.payload_json));
}

EventSink make_event_sink(const std::shared_ptr<EventHub>& hub) {
  return [hub](const std::string& event, const std::string& payload) { hub->send(event, payload); };
}

}  // namespace kiv::desktop::host
