// The nested data-parallel loop of the library: the rows of one image (or the trials of one
// file) spread over the shared TBB pool, and the rules for it (private to the library).
//
// When rows run in parallel: the caller decides. The resampler splits only a job big enough to
// be worth it, outside any task of the pool, in an arena of more than one thread
// (worth_splitting below): a batch item already keeps every core busy with whole images. The
// colour pass and sharpen always split; the PNG optimiser splits its trials when its settings
// say so. A loop of no more rows than its grain runs in one call on the calling thread.
//
// Grain: a range of rows is split in two only while it holds more than the grain, so no chunk
// has fewer than half of it. One row where rows are independent and costly (the colour pass,
// the optimiser's trials); the resampler's chunks share source rows with their neighbours, so
// it asks for more (64 rows for nearest neighbour, at least 32 for the convolution).
//
// Isolation: the loop runs inside this_task_arena::isolate. A pool worker that waits for its
// chunks to finish then takes up only chunks of the same loop, never another image's work (the
// next batch item, another preview): without it the waiting worker could start a second image
// on top of the first, holding both images' memory, and the first would finish only after the
// second. Bodies must not block on anything but their own work (no locks held across the loop,
// no waiting on other images).
#pragma once

#include <oneapi/tbb/task.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <type_traits>

namespace kiv::base::detail {

// Whether a job of `work` units (pixels times taps) is worth splitting: big enough, not running
// inside a task of the pool (a batch worker) and in an arena of more than one thread (a caller
// can ask for one with a task_arena of 1).
inline bool worth_splitting(uint64_t work) {
  return work >= (uint64_t{1} << 24) && tbb::task::current_context() == nullptr &&
         tbb::this_task_arena::max_concurrency() > 1;
}

// Runs body(begin, end) over [0, count): with split, in chunks on the pool (see the grain
// above), isolated; without it, or when count is at most the grain, in one call on this thread.
template <class Index, class Body>
void parallel_rows(Index count, bool split, std::type_identity_t<Index> grain, const Body& body) {
  if (!split || count <= grain) {
    body(Index{0}, count);
    return;
  }
  tbb::this_task_arena::isolate([&] {
    tbb::parallel_for(tbb::blocked_range<Index>(Index{0}, count, grain),
                      [&](const tbb::blocked_range<Index>& r) { body(r.begin(), r.end()); });
  });
}

}  // namespace kiv::base::detail
