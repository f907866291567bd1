// The batch's memory gate: items in flight together may take at most a budget of bytes, so a
// folder of large targets waits its turn instead of exhausting the machine's memory.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>

namespace kiv::desktop::backend {

class MemoryGate {
 public:
  // `waiting` (tests) is called, under the gate's lock, each time an acquire finds that its
  // bytes do not fit and waits.
  explicit MemoryGate(uint64_t budget, std::function<void()> waiting = {})
      : budget_(budget), waiting_(std::move(waiting)) {}

  // Waits until bytes fit beside the items in flight, then counts them. An item larger than
  // the whole budget runs alone, once nothing else is in flight, so it is held back, not lost.
  void acquire(uint64_t bytes) {
    std::unique_lock lock(mutex_);
    while (!fits(bytes)) {
      if (waiting_) waiting_();
      released_.wait(lock);
    }
    in_flight_ += bytes;
  }
  void release(uint64_t bytes) {
    {
      std::lock_guard lock(mutex_);
      in_flight_ -= bytes < in_flight_ ? bytes : in_flight_;
    }
    released_.notify_all();
  }

 private:
  bool fits(uint64_t bytes) const {
    return in_flight_ == 0 || (bytes <= budget_ && in_flight_ <= budget_ - bytes);
  }

  const uint64_t budget_;
  const std::function<void()> waiting_;
  uint64_t in_flight_ = 0;
  std::mutex mutex_;
  std::condition_variable released_;
};

// Holds an item's bytes in the gate for as long as it lives.
class GatePass {
 public:
  GatePass(MemoryGate& gate, uint64_t bytes) : gate_(gate), bytes_(bytes) { gate_.acquire(bytes_); }
  ~GatePass() { gate_.release(bytes_); }
  GatePass(const GatePass&) = delete;
  GatePass& operator=(const GatePass&) = delete;

 private:
  MemoryGate& gate_;
  uint64_t bytes_;
};

}  // namespace kiv::desktop::backend
