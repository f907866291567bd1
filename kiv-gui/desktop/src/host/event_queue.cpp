// Holding events until the page subscribes to them.
#include "host/event_queue.hpp"

namespace kiv::desktop::host {

std::vector<PendingEvent> EventQueue::push(PendingEvent e) {
  // A subscribed name passes straight through, so held_ only ever holds events whose names had no
  // subscription when pushed.
  if (subscribed_.count(e.name)) return {std::move(e)};
  // With the default limit of 4096, pushing a 4097th held event drops the oldest held one.
  if (held_.size() >= limit_) held_.pop_front();
  held_.push_back(std::move(e));
  return {};
}

std::vector<PendingEvent> EventQueue::subscribe(const std::string& name) {
  subscribed_.insert(name);
  std::vector<PendingEvent> out;
  // Matching events are erased in place, so the remaining held events keep their order and each
  // event is returned only once.
  for (auto it = held_.begin(); it != held_.end();) {
    if (it->name == name) {
      out.push_back(std::move(*it));
      it = held_.erase(it);
    } else {
      ++it;
    }
  }
  return out;
}

void EventQueue::reset_page() { subscribed_.clear(); }

}  // namespace kiv::desktop::host
