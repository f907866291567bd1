// Events wait for the page's subscription to their name.
#include "host/event_queue.hpp"

#include <gtest/gtest.h>

using kiv::desktop::host::EventQueue;
using kiv::desktop::host::PendingEvent;

namespace {
// Flattens each event to "name=payload", so order and content are compared in one vector.
std::vector<std::string> payloads(const std::vector<PendingEvent>& events) {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name + "=" + e.payload_json);
  return out;
}
}  // namespace

// push returns what can be delivered now, which is nothing while the name has no subscription.
// subscribe releases that name's held events in push order and leaves others held (held() is 1 for
// batch:done). A second subscribe finds nothing left.
TEST(EventQueue, HeldUntilSubscribedThenDeliveredInOrder) {
  EventQueue q;
  EXPECT_TRUE(q.push({"batch:progress", "1"}).empty());
  EXPECT_TRUE(q.push({"batch:done", "x"}).empty());
  EXPECT_TRUE(q.push({"batch:progress", "2"}).empty());
  EXPECT_EQ(payloads(q.subscribe("batch:progress")),
            (std::vector<std::string>{"batch:progress=1", "batch:progress=2"}));
  EXPECT_EQ(payloads(q.push({"batch:progress", "3"})),
            (std::vector<std::string>{"batch:progress=3"}));
  EXPECT_EQ(q.held(), 1u);
  EXPECT_EQ(payloads(q.subscribe("batch:done")), (std::vector<std::string>{"batch:done=x"}));
  EXPECT_TRUE(q.subscribe("batch:done").empty());
}

// reset_page drops subscriptions, and events pushed after it are held until the new page
// subscribes.
TEST(EventQueue, ANewPageStartsWithoutSubscriptions) {
  EventQueue q;
  (void)q.subscribe("e");
  EXPECT_EQ(q.push({"e", "1"}).size(), 1u);
  q.reset_page();
  EXPECT_TRUE(q.push({"e", "2"}).empty());
  EXPECT_EQ(payloads(q.subscribe("e")), (std::vector<std::string>{"e=2"}));
}

TEST(EventQueue, OldestHeldEventsGoFirstPastTheLimit) {
  // With a limit of 3, five pushes keep the newest three, so "0" and "1" are dropped.
  EventQueue q(3);
  for (int i = 0; i < 5; ++i) (void)q.push({"e", std::to_string(i)});
  EXPECT_EQ(payloads(q.subscribe("e")), (std::vector<std::string>{"e=2", "e=3", "e=4"}));
}
