// Events on their way to a page: held until the page has subscribed to their name, so that
// nothing emitted before the page is ready is lost.
#pragma once

#include <cstddef>
#include <deque>
#include <set>
#include <string>
#include <vector>

namespace kiv::desktop::host {

struct PendingEvent {
  std::string name;
  std::string payload_json;
};

class EventQueue {
 public:
  // At most limit events are held; past it the oldest held event is dropped.
  explicit EventQueue(size_t limit = 4096) : limit_(limit) {}

  // The events deliverable now: e itself once its name has a subscription, else nothing.
  std::vector<PendingEvent> push(PendingEvent e);
  // Records a subscription and returns the held events of that name, in emission order.
  std::vector<PendingEvent> subscribe(const std::string& name);
  // A new document: its subscriptions start empty; held events stay held.
  void reset_page();

  size_t held() const noexcept { return held_.size(); }

 private:
  size_t limit_;
  std::set<std::string> subscribed_;
  std::deque<PendingEvent> held_;
};

}  // namespace kiv::desktop::host
