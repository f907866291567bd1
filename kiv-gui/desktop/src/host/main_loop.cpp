// post_to_main: one queue drained on the default GLib main context in short slices.
#include "host/main_loop.hpp"

#include <glib.h>

#include <algorithm>
#include <utility>

namespace kiv::desktop::host {

MainQueue::MainQueue(Clock clock, std::chrono::steady_clock::duration budget, size_t max_tasks,
                     std::chrono::steady_clock::duration group_gap)
    : clock_(std::move(clock)), budget_(budget), max_tasks_(max_tasks), group_gap_(group_gap) {}

bool MainQueue::post(MainTask task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  if (scheduled_) return false;
  scheduled_ = true;
  return true;
}

void MainQueue::finish(std::shared_ptr<TaskGroup> group) {
  group->finish();
  last_finish_ = clock_();
}

bool MainQueue::run_slice() {
  const auto start = clock_();
  // The group of the tasks just run, not yet finished: the held one goes on gathering.
  std::shared_ptr<TaskGroup> open = std::exchange(held_, nullptr);
  for (size_t ran = 0; ran < max_tasks_; ++ran) {
    if (ran > 0 && clock_() - start >= budget_) break;
    MainTask task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    if (open && open != task.group) finish(std::exchange(open, nullptr));
    task.run();
    open = std::move(task.group);
    // The task is let go of here, outside the lock: what it held may post.
  }
  if (open) {
    if (!last_finish_ || clock_() - *last_finish_ >= group_gap_)
      finish(std::move(open));
    else
      held_ = std::move(open);
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!tasks_.empty()) return true;
  scheduled_ = false;
  return false;
}

std::optional<std::chrono::steady_clock::time_point> MainQueue::held_until() const {
  if (!held_ || !last_finish_) return std::nullopt;
  return *last_finish_ + group_gap_;
}

void MainQueue::finish_held() {
  if (held_) finish(std::exchange(held_, nullptr));
}

namespace {

// A slice's work before the loop turns to input and painting again, well inside one frame.
constexpr auto kSliceBudget = std::chrono::milliseconds(8);
constexpr size_t kSliceTasks = 512;
// The page takes the events of a group at most once a frame: each script costs it a turn of
// its own (a render of the whole window), and thousands a second would leave it no time to
// paint.
constexpr auto kGroupGap = std::chrono::milliseconds(16);

MainQueue& main_queue() {
  // Never destroyed: tasks still queued at exit are dropped with the process, as the loop's
  // own sources are, instead of running their destructors after the loop is gone.
  static MainQueue* queue =
      new MainQueue(std::chrono::steady_clock::now, kSliceBudget, kSliceTasks, kGroupGap);
  return *queue;
}

// The first slice comes at the priority posted work always had; the slices after it give
// way to input and painting (GTK paints at G_PRIORITY_HIGH_IDLE + 20) but stay ahead of
// other idle work, so a reply queued behind a long run of events is never starved.
constexpr gint kLaterSlicePriority = G_PRIORITY_HIGH_IDLE + 30;

// Main thread only: a timer that finishes the held group is on its way.
bool held_timer_due = false;

void finish_held_later() {
  auto until = main_queue().held_until();
  if (!until || held_timer_due) return;
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
      std::max(*until - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{}));
  held_timer_due = true;
  g_timeout_add_full(
      kLaterSlicePriority, static_cast<guint>(wait.count()),
      [](gpointer) -> gboolean {
        held_timer_due = false;
        // A slice may have finished the group this timer was for, and a later one be held:
        // that one waits for its own gap.
        auto due = main_queue().held_until();
        if (due && *due > std::chrono::steady_clock::now())
          finish_held_later();
        else
          main_queue().finish_held();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

void schedule_slice(gint priority) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(
      source,
      [](gpointer) -> gboolean {
        if (main_queue().run_slice()) schedule_slice(kLaterSlicePriority);
        finish_held_later();
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

}  // namespace

void post_to_main(MainTask task) {
  if (main_queue().post(std::move(task))) schedule_slice(G_PRIORITY_DEFAULT);
}

void post_to_main(std::function<void()> fn) { post_to_main(MainTask{std::move(fn), nullptr}); }

}  // namespace kiv::desktop::host
