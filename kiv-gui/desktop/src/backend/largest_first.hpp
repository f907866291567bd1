// The order a batch's items start in and how the pool's workers take them: one shared queue,
// largest first, one item at a time per worker, filled while the items already run. A worker
// that took a run of items in list order would leave the longest to start last, running alone
// while the other workers sit idle; a queue filled with every item's cost before the first
// starts would keep them all waiting on the slowest cost to read.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <queue>
#include <utility>
#include <vector>

namespace kiv::desktop::backend {

// How many costs a worker reads, each for the next position not yet read, before it takes an
// item: the first item starts after that many, and every cost of the list is known once
// count / kCostsPerTake items have been taken.
inline constexpr size_t kCostsPerTake = 64;

// Calls item(position) once for every position below count, on the current task arena. Before
// each take, the worker reads cost(position) for up to costs_per_take positions (every position
// once, in list order across the workers) into the queue, then takes its head: the largest cost
// read so far, equal costs in list order. A cost that is slow to read holds only the worker
// reading it.
template <class Cost, class Item>
void run_largest_first(size_t count, const Cost& cost, const Item& item,
                       size_t costs_per_take = kCostsPerTake) {
  using Entry = std::pair<uint64_t, size_t>;  // cost, position
  const auto later = [](const Entry& a, const Entry& b) {
    return a.first != b.first ? a.first < b.first : a.second > b.second;
  };
  std::priority_queue<Entry, std::vector<Entry>, decltype(later)> queue(later);
  std::mutex mutex;
  std::condition_variable read;
  std::atomic<size_t> next_unread{0};

  const auto take = [&]() -> size_t {
    for (size_t k = 0; k < costs_per_take; ++k) {
      const size_t position = next_unread.fetch_add(1, std::memory_order_relaxed);
      if (position >= count) break;
      uint64_t c = 0;
      try {
        c = cost(position);
      } catch (...) {
        // Counted as nothing: the position must still reach the queue, or a take would wait
        // for it forever.
      }
      {
        std::lock_guard lock(mutex);
        queue.emplace(c, position);
      }
      read.notify_all();  // a single wake-up may land on a waiter already woken
    }
    // Every take has a position of its own; when the queue is empty, the positions left are
    // being read by other workers.
    std::unique_lock lock(mutex);
    read.wait(lock, [&] { return !queue.empty(); });
    const size_t position = queue.top().second;
    queue.pop();
    return position;
  };
  // The loop's tasks are one item each and carry no position of their own: whichever task runs
  // next takes the head of the queue, so no worker holds items another could start.
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, count, 1),
      [&](const tbb::blocked_range<size_t>& tasks) {
        for (size_t t = tasks.begin(); t != tasks.end(); ++t) item(take());
      },
      tbb::simple_partitioner());
}

}  // namespace kiv::desktop::backend
