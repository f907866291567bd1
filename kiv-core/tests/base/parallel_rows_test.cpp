// The nested row loop: which rows it runs where, and that a waiting worker stays with its own rows.
#include "base/parallel_rows.hpp"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace kiv::base::detail {
namespace {

struct RowsCase {
  uint32_t count;
  bool split;
  uint32_t grain;
  bool one_call_here;  // the whole range in one call on the calling thread
};

TEST(ParallelRows, EveryRowRunsOnceAndSmallOrUnsplitLoopsStayOnTheCaller) {
  const RowsCase cases[] = {
      {0, true, 1, true},  {1, true, 1, true},    {64, true, 64, true},    {1000, false, 1, true},
      {2, true, 1, false}, {65, true, 64, false}, {5000, true, 32, false}, {4096, true, 1, false},
  };
  for (const RowsCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.count << " rows, split " << c.split << ", grain " << c.grain);
    std::vector<std::atomic<int>> runs(c.count);
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> calls;
    bool all_here = true;
    const auto caller = std::this_thread::get_id();
    parallel_rows(c.count, c.split, c.grain, [&](uint32_t begin, uint32_t end) {
      for (uint32_t y = begin; y < end; ++y) ++runs[y];
      std::lock_guard lock(mutex);
      calls.emplace_back(begin, end);
      if (std::this_thread::get_id() != caller) all_here = false;
    });
    for (uint32_t y = 0; y < c.count; ++y) EXPECT_EQ(runs[y].load(), 1) << "row " << y;
    if (c.one_call_here) {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(calls[0], std::make_pair(uint32_t{0}, c.count));
      EXPECT_TRUE(all_here);
    } else {
      // A loop asked to split does, wherever the pool has more than one thread.
      if (tbb::this_task_arena::max_concurrency() > 1) {
        EXPECT_GT(calls.size(), 1u);
      }
      for (const auto& [begin, end] : calls) {
        EXPECT_GE(end - begin, (c.grain + 1) / 2) << "chunk " << begin << ".." << end;
      }
    }
  }
}

thread_local bool in_item = false;

TEST(ParallelRows, AWorkerWaitingForItsRowsNeverTakesUpAnotherItem) {
  // Without isolation a worker that has run out of its own rows, while a thief still works on
  // one of them, may steal another outer item and start it on the same thread, so that two
  // items are in flight on one worker. One slow row per item makes that wait likely.
  std::atomic<int> nested_items{0};
  std::atomic<uint64_t> sink{0};
  tbb::parallel_for(tbb::blocked_range<int>(0, 64, 1), [&](const tbb::blocked_range<int>& items) {
    for (int item = items.begin(); item != items.end(); ++item) {
      if (in_item) ++nested_items;
      in_item = true;
      parallel_rows(uint32_t{64}, true, 1, [&](uint32_t begin, uint32_t end) {
        uint64_t local = 0;
        for (uint32_t y = begin; y < end; ++y) {
          const uint32_t steps = y == 0 ? 400000 : 2000;
          for (uint32_t k = 0; k < steps; ++k) local += (y * 31u + k) % 7u;
        }
        sink += local;
      });
      in_item = false;
    }
  });
  EXPECT_GT(sink.load(), 0u);
  EXPECT_EQ(nested_items.load(), 0);
}

}  // namespace
}  // namespace kiv::base::detail
