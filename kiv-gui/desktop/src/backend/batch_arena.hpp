// The batch's task arena: every logical processor, each thread in it at a lower scheduling
// priority than the window. A thread takes the batch's niceness when it enters the arena and
// its own back when it leaves, so on a busy machine the window and its web view run first and
// answer a click at once, while a batch alone still has every core.
#pragma once

#include <tbb/task_arena.h>

#include <utility>

namespace kiv::desktop::backend {

// How much nicer than the window's thread a batch's threads run (CPU weight 1024 against 110).
inline constexpr int kBatchNiceStep = 10;

// The niceness a batch's threads run at: the main thread's plus kBatchNiceStep, at most 19.
int batch_niceness();

// The one arena of every batch, made on first use and kept for the process's life, so its
// watch over the threads never ends while one of them is inside.
tbb::task_arena& batch_arena();

// Runs f in the batch's arena and waits for it.
template <class F>
void run_in_batch_arena(F&& f) {
  batch_arena().execute(std::forward<F>(f));
}

}  // namespace kiv::desktop::backend
