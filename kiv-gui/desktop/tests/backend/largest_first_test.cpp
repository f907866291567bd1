// The batch's schedule: items start largest first, each worker taking one at a time, their costs
// read as they start.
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
    one.execute([&] {
      run_largest_first(
          c.costs.size(), [&](size_t i) { return c.costs[i]; },
          [&](size_t i) { starts.push_back(i); });
    });
    EXPECT_EQ(starts, c.starts) << ::testing::PrintToString(c.costs);
  }
}

TEST(LargestFirst, EachTakeReadsTheNextCostsAndTakesTheLargestReadSoFar) {
  // Two costs read per take: the first item starts after two costs, not after all of them, and
  // a large item late in the list starts once its cost has been read.
  const struct {
    std::vector<uint64_t> costs;
    std::vector<size_t> starts;
  } cases[] = {
      {{1, 2, 3, 4, 5}, {1, 3, 4, 2, 0}},
      {{5, 4, 3, 2, 1}, {0, 1, 2, 3, 4}},
      {{1, 1, 1, 1, 1, 1, 1, 50}, {0, 1, 2, 7, 3, 4, 5, 6}},
      {{1, 1, 0, 9}, {0, 3, 1, 2}},
  };
  tbb::task_arena one(1);
  for (const auto& c : cases) {
    std::vector<size_t> starts;
    std::vector<size_t> read_before_start;  // costs read when each item started
    size_t read = 0;
    one.execute([&] {
      run_largest_first(
          c.costs.size(),
          [&](size_t i) {
            EXPECT_EQ(i, read) << "costs are read in list order";
            ++read;
            return c.costs[i];
          },
          [&](size_t i) {
            starts.push_back(i);
            read_before_start.push_back(read);
          },
          2);
    });
    EXPECT_EQ(starts, c.starts) << ::testing::PrintToString(c.costs);
    ASSERT_FALSE(read_before_start.empty());
    EXPECT_EQ(read_before_start.front(), 2u);
    EXPECT_EQ(read, c.costs.size());
  }
}

TEST(LargestFirst, ACostSlowToReadHoldsOnlyItsOwnWorker) {
  // The first cost is read only once every other item has run: the others are read and run by
  // the other workers meanwhile. Read all before any item started, every worker would wait on
  // the first (the wait gives up after a minute, so that fault fails here instead of hanging).
  ASSERT_GE(tbb::this_task_arena::max_concurrency(), 2);
  constexpr size_t kCount = 200;
  std::mutex mutex;
  std::condition_variable ran;
  size_t others_done = 0;
  bool gave_up = false;
  std::vector<std::atomic<int>> runs(kCount);
  run_largest_first(
      kCount,
      [&](size_t i) -> uint64_t {
        if (i != 0) return 1;
        std::unique_lock lock(mutex);
        gave_up =
            !ran.wait_for(lock, std::chrono::minutes(1), [&] { return others_done == kCount - 1; });
        return 1000;
      },
      [&](size_t i) {
        ++runs[i];
        if (i == 0) return;
        std::lock_guard lock(mutex);
        ++others_done;
        ran.notify_all();
      },
      4);
  EXPECT_FALSE(gave_up) << "the other items waited on the first one's cost";
  for (size_t i = 0; i < runs.size(); ++i) EXPECT_EQ(runs[i].load(), 1) << i;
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
  run_largest_first(
      costs.size(), [&](size_t i) { return costs[i]; },
      [&](size_t i) {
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
