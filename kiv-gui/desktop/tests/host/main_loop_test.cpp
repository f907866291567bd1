// The main loop's queue: one order for every task, run in slices cut by a clock the test holds.
#include "host/main_loop.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace kiv::desktop::host;
using namespace std::chrono_literals;

namespace {

struct FakeClock {
  std::chrono::steady_clock::time_point now{};
  MainQueue::Clock clock() {
    return [this] { return now; };
  }
};

// Records its tasks' runs and its finishes into one log.
struct Gatherer : TaskGroup {
  explicit Gatherer(std::vector<std::string>& log, std::string name)
      : log_(log), name_(std::move(name)) {}
  void finish() override { log_.push_back(name_ + ":finish"); }
  std::vector<std::string>& log_;
  std::string name_;
};

}  // namespace

TEST(MainQueue, ASliceEndsOnceTheClockPassesItsBudgetAndOrderHoldsAcrossSlices) {
  FakeClock t;
  MainQueue q(t.clock(), 8ms, 100);
  std::vector<int> ran;
  // Each task takes 3 ms of the fake clock: the third passes the 8 ms budget.
  EXPECT_TRUE(q.post({[&] { ran.push_back(0), t.now += 3ms; }, nullptr}));
  for (int i = 1; i < 7; ++i)
    EXPECT_FALSE(q.post({[&, i] { ran.push_back(i), t.now += 3ms; }, nullptr}));
  EXPECT_TRUE(q.run_slice());
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
  // Posted while slices are due: queued behind, no slice of its own.
  EXPECT_FALSE(q.post({[&] { ran.push_back(7); }, nullptr}));
  EXPECT_TRUE(q.run_slice());
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_FALSE(q.run_slice());
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Idle again: the next post asks for a slice.
  EXPECT_TRUE(q.post({[&] { ran.push_back(8); }, nullptr}));
}

TEST(MainQueue, ASliceRunsAtLeastOneTaskAndAtMostItsCount) {
  FakeClock t;
  MainQueue q(t.clock(), 8ms, 2);
  std::vector<int> ran;
  q.post({[&] { ran.push_back(0), t.now += 1s; }, nullptr});
  for (int i = 1; i < 5; ++i) q.post({[&, i] { ran.push_back(i); }, nullptr});
  EXPECT_TRUE(q.run_slice());
  EXPECT_EQ(ran, (std::vector<int>{0}));  // one slow task fills its slice
  EXPECT_TRUE(q.run_slice());
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));  // a frozen clock still stops at the count
  EXPECT_FALSE(q.run_slice());
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(MainQueue, AGroupFinishesBeforeAnyOtherTaskAndAtTheEndOfASlice) {
  FakeClock t;
  MainQueue q(t.clock(), 8ms, 5);
  std::vector<std::string> log;
  auto events = std::make_shared<Gatherer>(log, "events");
  auto other = std::make_shared<Gatherer>(log, "other");
  auto task = [&](std::string name, std::shared_ptr<TaskGroup> group) {
    q.post({[&log, name] { log.push_back(name); }, std::move(group)});
  };
  task("e1", events);
  task("e2", events);
  task("reply", nullptr);
  task("e3", events);
  task("o1", other);  // the slice of five ends here
  task("e4", events);
  EXPECT_TRUE(q.run_slice());
  EXPECT_EQ(log, (std::vector<std::string>{"e1", "e2", "events:finish", "reply", "e3",
                                           "events:finish", "o1", "other:finish"}));
  log.clear();
  EXPECT_FALSE(q.run_slice());
  EXPECT_EQ(log, (std::vector<std::string>{"e4", "events:finish"}));
}

TEST(MainQueue, TasksMayPostWhileTheyRun) {
  FakeClock t;
  MainQueue q(t.clock(), 8ms, 100);
  std::vector<int> ran;
  q.post({[&] {
            ran.push_back(0);
            q.post({[&] { ran.push_back(2); }, nullptr});
          },
          nullptr});
  q.post({[&] { ran.push_back(1); }, nullptr});
  EXPECT_FALSE(q.run_slice());
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
}

TEST(MainQueue, AGroupFinishesAtMostOnceAGapYetAlwaysBeforeATaskOfAnotherKind) {
  FakeClock t;
  t.now += 1s;
  MainQueue q(t.clock(), 8ms, 100, 16ms);
  std::vector<std::string> log;
  auto events = std::make_shared<Gatherer>(log, "events");
  auto task = [&](std::string name, std::shared_ptr<TaskGroup> group) {
    q.post({[&log, name] { log.push_back(name); }, std::move(group)});
  };
  auto slice = [&] {
    log.clear();
    q.run_slice();
    return log;
  };
  using Log = std::vector<std::string>;

  task("e1", events);
  EXPECT_EQ(slice(), (Log{"e1", "events:finish"}));  // the first finish waits for nothing
  EXPECT_EQ(q.held_until(), std::nullopt);

  const auto finished = t.now;
  t.now += 2ms;
  task("e2", events);
  EXPECT_EQ(slice(), (Log{"e2"}));  // 2 ms after the last finish: held
  EXPECT_EQ(q.held_until(), finished + 16ms);
  t.now += 2ms;
  task("e3", events);
  EXPECT_EQ(slice(), (Log{"e3"}));  // the held group gathers on
  task("e4", events);
  task("reply", nullptr);
  EXPECT_EQ(slice(), (Log{"e4", "events:finish", "reply"}));  // what came before goes first
  EXPECT_EQ(q.held_until(), std::nullopt);

  t.now += 1ms;
  task("e5", events);
  EXPECT_EQ(slice(), (Log{"e5"}));
  log.clear();
  q.finish_held();  // the gap's timer
  EXPECT_EQ(log, (Log{"events:finish"}));
  log.clear();
  q.finish_held();
  EXPECT_EQ(log, Log{});

  t.now += 16ms;
  task("e6", events);
  EXPECT_EQ(slice(), (Log{"e6", "events:finish"}));  // a gap after the last finish
}
