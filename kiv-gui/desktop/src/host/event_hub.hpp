// The sender of the program's events to the page of the window "main": safe from any thread,
// delivered on the main loop in the order sent and held until the page subscribes to them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/event_queue.hpp"
#include "host/host.hpp"
#include "host/main_loop.hpp"

namespace kiv::desktop::host {

// Events from any thread to the page of the window "main". The events that come in a row on
// the main loop reach the page in one script, each still its own DOM event.
class EventHub : public TaskGroup, public std::enable_shared_from_this<EventHub> {
 public:
  using Post = std::function<void(MainTask)>;
  // post hands a task to the main loop (tests hand it to a queue of their own).
  explicit EventHub(Post post = [](MainTask t) { post_to_main(std::move(t)); })
      : post_(std::move(post)) {}

  void send(std::string name, std::string payload);
  // Main thread only from here on.
  void attach(Window* target) { target_ = target; }
  void subscribe(const std::string& name) {
    gather(queue_.subscribe(name));
    finish();
  }
  // A new document: events gathered for the old one and not yet run are held again until the
  // new one subscribes.
  void reset_page();
  // Runs the events gathered so far in the page.
  void finish() override;

 private:
  void gather(std::vector<PendingEvent> events);
  Post post_;
  EventQueue queue_;
  std::vector<PendingEvent> ready_;
  Window* target_ = nullptr;
};

}  // namespace kiv::desktop::host
