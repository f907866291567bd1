// The batch's memory gate: items wait until their bytes fit beside the items in flight.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "backend/memory_gate.hpp"
#include "kiv/pipeline.hpp"

namespace kiv::desktop::backend {
namespace {

// A gate of 100 bytes whose acquires run on threads of their own, so that the test sees, without
// timing, whether each was admitted at once or made to wait: the gate reports every wait.
class WatchedGate {
 public:
  MemoryGate gate{100, [this] { report([&] { waited_ = true; }); }};

  // Lets in whatever a failed check left waiting (a release of everything empties the gate), so
  // that the test ends.
  ~WatchedGate() {
    std::unique_lock lock(mutex_);
    while (admitted_ < threads_.size()) {
      const size_t before = admitted_;
      lock.unlock();
      gate.release(std::numeric_limits<uint64_t>::max());
      lock.lock();
      changed_.wait(lock, [&] { return admitted_ > before; });
    }
    lock.unlock();
    for (auto& t : threads_) t.join();
  }

  // Starts acquiring bytes and answers, once the gate has admitted them or made them wait,
  // whether they wait. A waiting acquire goes on until a release lets it in.
  bool waits(uint64_t bytes) {
    std::unique_lock lock(mutex_);
    const size_t before = admitted_;
    waited_ = false;
    threads_.emplace_back([this, bytes] {
      gate.acquire(bytes);
      report([&] { ++admitted_; });
    });
    changed_.wait(lock, [&] { return waited_ || admitted_ > before; });
    return waited_ && admitted_ == before;
  }
  // Returns once `count` acquires have been admitted in all.
  void wait_until_admitted(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return admitted_ >= count; });
  }

 private:
  template <class Change>
  void report(const Change& change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool waited_ = false;
  size_t admitted_ = 0;
  std::vector<std::thread> threads_;
};

TEST(MemoryGate, AdmitsWhatFitsAndHoldsBackTheRest) {
  const struct {
    const char* name;
    std::vector<uint64_t> held;  // admitted first, in this order
    uint64_t bytes;
    bool waits;
  } cases[] = {
      {"what fits beside the items in flight", {60}, 39, false},
      {"exactly the budget", {60}, 40, false},
      {"one byte more", {60}, 41, true},
      {"anything beside a full gate", {60, 40}, 1, true},
      // An item above the whole budget runs alone rather than never.
      {"an item above the budget in an empty gate", {}, 250, false},
      {"anything beside an item above the budget", {250}, 1, true},
      {"an item above the budget beside any other", {1}, 250, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WatchedGate watched;
    for (uint64_t held : c.held) ASSERT_FALSE(watched.waits(held));
    EXPECT_EQ(watched.waits(c.bytes), c.waits);
    // Once the items in flight are released, a waiting one is admitted, and once it is
    // released too, nothing stays counted: the whole budget fits again.
    for (uint64_t held : c.held) watched.gate.release(held);
    watched.wait_until_admitted(c.held.size() + 1);
    watched.gate.release(c.bytes);
    EXPECT_FALSE(watched.waits(100));
    watched.gate.release(100);
  }
}

TEST(MemoryGate, AWaitingItemStartsWhenAnotherFinishes) {
  WatchedGate watched;
  std::optional<GatePass> first;
  first.emplace(watched.gate, 80);
  // The second item cannot be in flight while the first holds 80 of 100.
  ASSERT_TRUE(watched.waits(50));
  first.reset();
  watched.wait_until_admitted(1);
  watched.gate.release(50);
  EXPECT_FALSE(watched.waits(100));
  watched.gate.release(100);
}

TEST(MemoryGate, TheBatchBudgetIsWhatOneImageMayUse) {
  // The library reads the machine (physical memory and cgroup limits; tested there with fakes):
  // the budget the batch admits by stays between the floor and half of physical memory.
  const uint64_t budget = item_memory_budget();
  EXPECT_GE(budget, kMinItemMemoryBudgetBytes);
  const uint64_t machine = static_cast<uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                           static_cast<uint64_t>(::sysconf(_SC_PAGE_SIZE));
  if (machine / 2 >= kMinItemMemoryBudgetBytes) {
    EXPECT_LE(budget, machine / 2);
  }
}

}  // namespace
}  // namespace kiv::desktop::backend
