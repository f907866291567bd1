// EventHub: events handed to the main loop, then held or run in the page.
#include "host/event_hub.hpp"

#include <utility>

#include "host/scripts.hpp"

namespace kiv::desktop::host {

void EventHub::send(std::string name, std::string payload) {
  // The posted task holds a shared pointer to the hub, so the hub lives until the task has run,
  // and it names the hub as the task's group.
  auto self = shared_from_this();
  post_(MainTask{[self, e = PendingEvent{std::move(name), std::move(payload)}]() mutable {
                   // The event comes back from push only when its name is subscribed; otherwise
                   // the queue holds it and ready_ is unchanged.
                   self->gather(self->queue_.push(std::move(e)));
                 },
                 self});
}

void EventHub::gather(std::vector<PendingEvent> events) {
  for (PendingEvent& e : events) ready_.push_back(std::move(e));
}

void EventHub::reset_page() {
  queue_.reset_page();
  // Subscriptions were cleared just before, so every event gathered but not yet run goes back into
  // the queue and is held.
  for (PendingEvent& e : std::exchange(ready_, {})) gather(queue_.push(std::move(e)));
}

void EventHub::finish() {
  std::vector<PendingEvent> events = std::exchange(ready_, {});
  // Without an attached window the gathered events are still taken out of ready_, so they are
  // dropped rather than kept.
  if (target_ && !events.empty()) target_->run_script(events_dispatch_script(events));
}

EventSink make_event_sink(const std::shared_ptr<EventHub>& hub) {
  return [hub](const std::string& event, const std::string& payload) { hub->send(event, payload); };
}

}  // namespace kiv::desktop::host
