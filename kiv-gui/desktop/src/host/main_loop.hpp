// Handing work to the GTK main loop from any thread, in the order it was handed over.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kiv::desktop::host {

// Work that gathers what its tasks did and hands it on at once: finish runs after the last of
// a row of tasks of this group, before any other task runs and at the end of every slice.
class TaskGroup {
 public:
  virtual ~TaskGroup() = default;
  virtual void finish() = 0;
};

struct MainTask {
  std::function<void()> run;
  std::shared_ptr<TaskGroup> group;  // null: a task on its own
};

// One queue of tasks from any thread, run in the order posted, a slice at a time: a slice
// stops once its clock has passed the budget or it has run max_tasks tasks (it always runs at
// least one), so the loop gets back to input and painting between slices.
class MainQueue {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  MainQueue(Clock clock, std::chrono::steady_clock::duration budget, size_t max_tasks);

  // Any thread. True when no slice was due: the caller schedules one.
  bool post(MainTask task);
  // The main thread, from the scheduled slice. True when tasks remain: the caller schedules
  // the next slice (later posts do not).
  bool run_slice();

 private:
  Clock clock_;
  std::chrono::steady_clock::duration budget_;
  size_t max_tasks_;
  std::mutex mutex_;
  std::deque<MainTask> tasks_;
  bool scheduled_ = false;
};

// Queues fn on the default main context. Unlike g_main_context_invoke, it never runs fn at
// once on the main thread, so work posted from different threads keeps one order.
void post_to_main(std::function<void()> fn);
// The same, for a task of a group.
void post_to_main(MainTask task);

}  // namespace kiv::desktop::host
