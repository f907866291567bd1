// The event hub on a main-loop queue of the test's own: what reaches the page, and when.
#include "host/event_hub.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/scripts.hpp"

using namespace kiv::desktop::host;
using namespace std::chrono_literals;

namespace {

// A window that keeps the scripts run in its page.
struct PageWindow : Window {
  std::vector<std::string> scripts;
  std::string label_ = "main";
  const std::string& label() const override { return label_; }
  bool show() override { return true; }
  bool set_focus() override { return true; }
  bool is_visible() const override { return true; }
  bool is_focused() const override { return true; }
  std::string title() const override { return ""; }
  void close() override {}
  void run_script(const std::string& script) override { scripts.push_back(script); }
  void snapshot_png(const std::string&, std::function<void(bool)> done) override { done(false); }
  void* native_window() override { return nullptr; }
};

std::string script_of(const std::vector<PendingEvent>& events) {
  return events_dispatch_script(events);
}

}  // namespace

TEST(EventHub, EventsHeldForTheGapGoToTheNextPageOnlyOnceItSubscribes) {
  std::chrono::steady_clock::time_point now{1s};
  MainQueue queue([&] { return now; }, 8ms, 100, 16ms);
  auto hub = std::make_shared<EventHub>([&](MainTask t) { queue.post(std::move(t)); });
  PageWindow page;
  hub->attach(&page);
  hub->subscribe("batch:item-done");

  hub->send("batch:item-done", "1");
  queue.run_slice();
  EXPECT_EQ(page.scripts, (std::vector<std::string>{script_of({{"batch:item-done", "1"}})}));

  now += 2ms;
  hub->send("batch:item-done", "2");
  queue.run_slice();  // within the gap: held
  EXPECT_EQ(page.scripts.size(), 1u);

  hub->reset_page();    // a new document, which has not subscribed yet
  queue.finish_held();  // the gap's end: nothing for a page that would not listen
  EXPECT_EQ(page.scripts.size(), 1u);
  hub->subscribe("batch:item-done");
  ASSERT_EQ(page.scripts.size(), 2u);
  EXPECT_EQ(page.scripts[1], script_of({{"batch:item-done", "2"}}));
}
