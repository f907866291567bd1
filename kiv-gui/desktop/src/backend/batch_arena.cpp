// The batch's task arena and the watch that lowers the priority of the threads in it.
#include "backend/batch_arena.hpp"

#include <sys/resource.h>
#include <tbb/task_scheduler_observer.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>

namespace kiv::desktop::backend {

namespace {

// The niceness a thread had before it entered the batch's arena, while it is inside.
thread_local std::optional<int> niceness_before;

// Lowers each thread that enters the arena to the batch's niceness and gives it its own back
// when it leaves. A thread already at or below that priority is left as it is. Without the
// right to raise a priority again (an ordinary user has none), a thread that leaves stays at
// the batch's niceness; it is then a pool worker that runs the commands' rows that way too,
// which counts only while the machine is busy, as it is during a batch.
class LowerPriority final : public tbb::task_scheduler_observer {
 public:
  LowerPriority(tbb::task_arena& arena, int niceness)
      : tbb::task_scheduler_observer(arena), niceness_(niceness) {
    arena.initialize();
    observe(true);
  }

  void on_scheduler_entry(bool) override {
    const pid_t thread = gettid();
    errno = 0;
    const int before = getpriority(PRIO_PROCESS, static_cast<id_t>(thread));
    if (errno != 0 || before >= niceness_) return;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(thread), niceness_) == 0)
      niceness_before = before;
  }
  void on_scheduler_exit(bool) override {
    if (!niceness_before) return;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), *niceness_before);
    niceness_before.reset();
  }

 private:
  const int niceness_;
};

}  // namespace

int batch_niceness() {
  // For a thread group's leader, which the main thread is, the process's niceness is its own.
  errno = 0;
  const int window = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
  return std::min(19, (errno != 0 ? 0 : window) + kBatchNiceStep);
}

tbb::task_arena& batch_arena() {
  // Never destroyed: a worker may still be leaving the arena when the last batch has ended,
  // and the watch must see it go.
  struct Arena {
    tbb::task_arena arena;
    LowerPriority watch;
    Arena() : watch(arena, batch_niceness()) {}
  };
  static Arena* one = new Arena;
  return one->arena;
}

}  // namespace kiv::desktop::backend
