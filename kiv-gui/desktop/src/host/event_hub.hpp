// The sender of the program's events to the page of the window "main": safe from any thread,
// delivered on the main loop in the order sent and held until the page subscribes to them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/event_queue.hpp"
#include "host/host.hpp"
#include "host/main_loop.hpp"

namespace kiv::desktop::host {

// Events from any thread to the page of the window "main". The events that come in a row on
// the main loop reach the page in one script, each still its own DOM event.
class EventHub : public TaskGroup, public std::enable_shared_from_this<EventHub> {
 public:
  void send(std::string name, std::string payload);
  // Main thread only from here on.
  void attach(Window* target) { target_ = target; }
  void subscribe(const std::string& name) {
    gather(queue_.subscribe(name));
    finish();
  }
  void reset_page() { queue_.reset_page(); }
  // Runs the events gathered so far in the page.
  void finish() override;

 private:
  void gather(std::vector<PendingEvent> events);
  EventQueue queue_;
  std::vector<PendingEvent> ready_;
  Window* target_ = nullptr;
};

}  // namespace kiv::desktop::host
