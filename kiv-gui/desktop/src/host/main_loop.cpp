// post_to_main: one queue drained on the default GLib main context in short slices.
#include "host/main_loop.hpp"

#include <glib.h>

#include <utility>

namespace kiv::desktop::host {

MainQueue::MainQueue(Clock clock, std::chrono::steady_clock::duration budget, size_t max_tasks)
    : clock_(std::move(clock)), budget_(budget), max_tasks_(max_tasks) {}

bool MainQueue::post(MainTask task) {
  std::lock_guard<std::mutex> lock(mutex_);
  tasks_.push_back(std::move(task));
  if (scheduled_) return false;
  scheduled_ = true;
  return true;
}

bool MainQueue::run_slice() {
  const auto start = clock_();
  std::shared_ptr<TaskGroup> open;  // the group of the tasks just run, not yet finished
  for (size_t ran = 0; ran < max_tasks_; ++ran) {
    if (ran > 0 && clock_() - start >= budget_) break;
    MainTask task;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (tasks_.empty()) break;
      task = std::move(tasks_.front());
      tasks_.pop_front();
    }
    if (open && open != task.group) std::exchange(open, nullptr)->finish();
    task.run();
    open = std::move(task.group);
    // The task is let go of here, outside the lock: what it held may post.
  }
  if (open) open->finish();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!tasks_.empty()) return true;
  scheduled_ = false;
  return false;
}

namespace {

// A slice's work before the loop turns to input and painting again, well inside one frame.
constexpr auto kSliceBudget = std::chrono::milliseconds(8);
constexpr size_t kSliceTasks = 512;

MainQueue& main_queue() {
  // Never destroyed: tasks still queued at exit are dropped with the process, as the loop's
  // own sources are, instead of running their destructors after the loop is gone.
  static MainQueue* queue =
      new MainQueue(std::chrono::steady_clock::now, kSliceBudget, kSliceTasks);
  return *queue;
}

// The first slice comes at the priority posted work always had; the slices after it give
// way to input and painting (GTK paints at G_PRIORITY_HIGH_IDLE + 20) but stay ahead of
// other idle work, so a reply queued behind a long run of events is never starved.
constexpr gint kLaterSlicePriority = G_PRIORITY_HIGH_IDLE + 30;

void schedule_slice(gint priority) {
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, priority);
  g_source_set_callback(
      source,
      [](gpointer) -> gboolean {
        if (main_queue().run_slice()) schedule_slice(kLaterSlicePriority);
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
