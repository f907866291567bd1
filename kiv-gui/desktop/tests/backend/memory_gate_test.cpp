// The batch's memory gate: items wait until their bytes fit beside the items in flight.
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <optional>
#include <thread>

#include "backend/memory_gate.hpp"
#include "kiv/pipeline.hpp"

namespace kiv::desktop::backend {
namespace {

TEST(MemoryGate, AdmitsWhatFitsAndHoldsBackTheRest) {
  MemoryGate gate(100);
  EXPECT_TRUE(gate.try_acquire(60));
  EXPECT_FALSE(gate.try_acquire(41));
  EXPECT_TRUE(gate.try_acquire(40));  // exactly the budget
  EXPECT_FALSE(gate.try_acquire(1));
  gate.release(60);
  EXPECT_TRUE(gate.try_acquire(60));
  gate.release(60);
  gate.release(40);
  EXPECT_EQ(gate.in_flight(), 0u);
  // An item above the whole budget runs alone rather than never.
  EXPECT_TRUE(gate.try_acquire(250));
  EXPECT_FALSE(gate.try_acquire(1));
  gate.release(250);
  EXPECT_TRUE(gate.try_acquire(1));
  EXPECT_FALSE(gate.try_acquire(250));
}

TEST(MemoryGate, AWaitingItemStartsWhenAnotherFinishes) {
  MemoryGate gate(100);
  std::atomic<bool> started{false};
  std::optional<GatePass> first;
  first.emplace(gate, 80);
  std::thread second([&] {
    GatePass pass(gate, 50);
    started = true;
  });
  // The second item cannot be in flight while the first holds 80 of 100.
  EXPECT_FALSE(started.load());
  first.reset();
  second.join();
  EXPECT_TRUE(started.load());
  EXPECT_EQ(gate.in_flight(), 0u);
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
