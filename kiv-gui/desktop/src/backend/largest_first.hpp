// The order a batch's items start in and how the pool's workers take them: one shared queue,
// largest first, one item at a time per worker. A worker that took a run of items in list order
// would leave the longest to start last, running alone while the other workers sit idle.
#pragma once

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/partitioner.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

namespace kiv::desktop::backend {

// Calls item(position) once for every position of costs, on the current task arena: the
// positions by decreasing cost, equal costs in list order, each taken from the queue only when
// a worker is free to run it.
template <class Item>
void run_largest_first(const std::vector<uint64_t>& costs, const Item& item) {
  std::vector<size_t> queue(costs.size());
  std::iota(queue.begin(), queue.end(), size_t{0});
  std::stable_sort(queue.begin(), queue.end(),
                   [&](size_t a, size_t b) { return costs[a] > costs[b]; });
  // The loop's tasks are one item each and carry no position of their own: whichever task runs
  // next takes the head of the queue, so no worker holds items another could start.
  std::atomic<size_t> head{0};
  tbb::parallel_for(
      tbb::blocked_range<size_t>(0, queue.size(), 1),
      [&](const tbb::blocked_range<size_t>& tasks) {
        for (size_t t = tasks.begin(); t != tasks.end(); ++t) {
          item(queue[head.fetch_add(1, std::memory_order_relaxed)]);
        }
      },
      tbb::simple_partitioner());
}

}  // namespace kiv::desktop::backend
