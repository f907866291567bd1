// Handing work to the GTK main loop from any thread, in the order it was handed over.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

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
//
// A group finishes at most once every group_gap: one whose last finish is more recent is held
// at the end of a slice, still gathering the tasks of its own that follow, and finishes when
// the gap has passed (at the end of a slice, or through finish_held) or before any task of
// another kind runs, so the order of everything the tasks hand on is kept. A gap of zero
// finishes a group at the end of every slice.
class MainQueue {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  MainQueue(Clock clock, std::chrono::steady_clock::duration budget, size_t max_tasks,
            std::chrono::steady_clock::duration group_gap = {});

  // Any thread. True when no slice was due: the caller schedules one.
  bool post(MainTask task);
  // The main thread, from the scheduled slice. True when tasks remain: the caller schedules
  // the next slice (later posts do not).
  bool run_slice();
  // The main thread: when a group is held, the time its gap ends (the caller calls
  // finish_held then, unless a slice has finished it first).
  std::optional<std::chrono::steady_clock::time_point> held_until() const;
  // The main thread: finishes the held group, if any.
  void finish_held();

 private:
  void finish(std::shared_ptr<TaskGroup> group);

  Clock clock_;
  std::chrono::steady_clock::duration budget_;
  size_t max_tasks_;
  std::chrono::steady_clock::duration group_gap_;
  std::mutex mutex_;
  std::deque<MainTask> tasks_;
  bool scheduled_ = false;
  // Main thread only.
  std::shared_ptr<TaskGroup> held_;
  std::optional<std::chrono::steady_clock::time_point> last_finish_;
};

// Queues fn on the default main context. Unlike g_main_context_invoke, it never runs fn at
// once on the main thread, so work posted from different threads keeps one order.
void post_to_main(std::function<void()> fn);
// The same, for a task of a group.
void post_to_main(MainTask task);

}  // namespace kiv::desktop::host
