// Reading and writing lanes for the synchronous commands; threads start on first use.
#include "backend/command_workers.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

namespace kiv::desktop::backend {

CommandWorkers::CommandWorkers(size_t readers) {
  reading_.limit = readers;
  reading_.drop_on_stop = true;
  writing_.limit = readers == 0 ? 0 : 1;
}

CommandWorkers::~CommandWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  reading_.wake.notify_all();
  writing_.wake.notify_all();
  for (Lane* lane : {&reading_, &writing_})
    for (std::thread& t : lane->threads) t.join();
}

size_t CommandWorkers::default_readers() {
  const size_t cores = std::max(1u, std::thread::hardware_concurrency());
  return std::clamp<size_t>(cores / 2, 2, 4);
}

void CommandWorkers::run_reading(Job job) { post(reading_, std::move(job), false); }

void CommandWorkers::run_reading_after_others(Job job) { post(reading_, std::move(job), true); }

void CommandWorkers::run_writing(Job job) { post(writing_, std::move(job), false); }

void CommandWorkers::post(Lane& lane, Job job, bool after_others) {
  if (lane.limit == 0) {
    job();
    return;
  }
  {
    std::lock_guard lock(mutex_);
    auto& queue = after_others ? lane.later : lane.jobs;
    queue.push_back(std::exchange(job, nullptr));
    // Each idle thread takes one queued job; a job beyond them gets a new thread while the lane
    // has room.
    if (lane.jobs.size() + lane.later.size() > lane.idle && lane.threads.size() < lane.limit) {
      try {
        lane.threads.emplace_back([this, &lane] { work(lane); });
      } catch (const std::system_error&) {
        // No thread to be had: with none in the lane the job runs here rather than never.
        if (lane.threads.empty()) {
          job = std::move(queue.back());
          queue.pop_back();
        }
      }
    }
  }
  if (job) {
    job();
    return;
  }
  lane.wake.notify_one();
}

void CommandWorkers::work(Lane& lane) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++lane.idle;
    lane.wake.wait(lock, [&] { return stopping_ || !lane.jobs.empty() || !lane.later.empty(); });
    --lane.idle;
    if ((lane.jobs.empty() && lane.later.empty()) || (stopping_ && lane.drop_on_stop)) return;
    auto& queue = lane.jobs.empty() ? lane.later : lane.jobs;
    Job job = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The backend's jobs answer their own failures; nothing may end this thread early.
    }
    job = nullptr;  // the job's captures go before the lock is taken again
    lock.lock();
  }
}

}  // namespace kiv::desktop::backend
