// The sender of the program's events to the page of the window "main": safe from any thread,
// delivered on the main loop in the order sent and held until the page subscribes to them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/event_queue.hpp"
#include "host/host.hpp"

namespace kiv::desktop::host {

// Events from any thread to the page of the window "main".
class EventHub : public std::enable_shared_from_this<EventHub> {
 public:
  void send(std::string name, std::string payload);
  // Main thread only from here on.
  void attach(Window* target) { target_ = target; }
  void subscribe(const std::string& name) { deliver(queue_.subscribe(name)); }
  void reset_page() { queue_.reset_page(); }

 private:
  void deliver(const std::vector<PendingEvent>& events);
  EventQueue queue_;
  Window* target_ = nullptr;
};

}  // namespace kiv::desktop::host
