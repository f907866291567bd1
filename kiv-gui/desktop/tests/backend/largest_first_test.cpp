// The batch's schedule: items start largest first, each worker taking one at a time.
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "backend/largest_first.hpp"

namespace kiv::desktop::backend {
namespace {

TEST(LargestFirst, ItemsStartByDecreasingCostAndEqualCostsInListOrder) {
  const struct {
    std::vector<uint64_t> costs;
    std::vector<size_t> starts;
  } cases[] = {
      {{}, {}},
      {{7}, {0}},
      {{1, 2, 3}, {2, 1, 0}},
      {{4, 9, 4, 1, 9}, {1, 4, 0, 2, 3}},
      {{0, 0, 0}, {0, 1, 2}},
      {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 50},
       {15, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}},
  };
  // One worker: the order items are handed out is the order they start.
  tbb::task_arena one(1);
  for (const auto& c : cases) {
    std::vector<size_t> starts;
    one.execute([&] { run_largest_first(c.costs, [&](size_t i) { starts.push_back(i); }); });
    EXPECT_EQ(starts, c.starts) << ::testing::PrintToString(c.costs);
  }
}

TEST(LargestFirst, NoItemWaitsBehindAnotherWhileAWorkerIsFree) {
  // The longest item comes last in the list, and every other item holds its worker until the
  // longest has started. Handed out one at a time and largest first, the longest is the first
  // item any worker takes, so the others are released however many workers the pool has; a
  // worker holding a run of items in list order would hold the longest behind the ones it
  // waits for, and the loop would never end (the wait gives up after a minute, so that fault
  // fails here instead of hanging the run).
  std::vector<uint64_t> costs(64, 1);
  costs.back() = 1000;
  std::mutex mutex;
  std::condition_variable started;
  bool longest_started = false;
  std::vector<std::atomic<int>> runs(costs.size());
  std::atomic<int> gave_up{0};
  run_largest_first(costs, [&](size_t i) {
    ++runs[i];
    std::unique_lock lock(mutex);
    if (i == costs.size() - 1) {
      longest_started = true;
      started.notify_all();
    } else {
      if (!started.wait_for(lock, std::chrono::minutes(1), [&] { return longest_started; }))
        ++gave_up;
    }
  });
  EXPECT_EQ(gave_up.load(), 0) << "items waited behind the longest";
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
}

}  // namespace
}  // namespace kiv::desktop::backend
