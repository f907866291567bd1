// The threads that run the synchronous commands off the caller's thread: reading commands on a
// small pool, several at once; writing commands on one thread, one at a time in call order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kiv::desktop::backend {

class CommandWorkers {
 public:
  using Job = std::function<void()>;

  // readers 0 runs every job at once on the calling thread, as a plain function call.
  explicit CommandWorkers(size_t readers);
  // Jobs that wait for a reading worker are dropped (their callers are going away); the running
  // ones and every queued writing job finish first.
  ~CommandWorkers();
  CommandWorkers(const CommandWorkers&) = delete;
  CommandWorkers& operator=(const CommandWorkers&) = delete;

  // Queues a job that only reads; up to `readers` of them run at the same time.
  void run_reading(Job job);
  // The same for a job that comes in numbers and is slow (a folder's thumbnails): it starts
  // after the reading jobs queued with run_reading, so those do not wait behind a whole folder.
  void run_reading_after_others(Job job);
  // Queues a job that changes files or settings; such jobs never overlap and start in the
  // order they were queued.
  void run_writing(Job job);

  // The reading workers of the program: half the logical processors, at least 2 and at most 4,
  // so a page that asks for many thumbnails leaves a running batch its share of the cores.
  static size_t default_readers();

 private:
  struct Lane {
    std::deque<Job> jobs;
    std::deque<Job> later;  // taken when jobs is empty
    std::vector<std::thread> threads;
    size_t limit = 0;
    size_t idle = 0;
    bool drop_on_stop = false;
    std::condition_variable wake;
  };

  void post(Lane& lane, Job job, bool after_others);
  void work(Lane& lane);

  std::mutex mutex_;
  bool stopping_ = false;
  Lane reading_;
  Lane writing_;
};

}  // namespace kiv::desktop::backend
