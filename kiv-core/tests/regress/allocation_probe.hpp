// The largest single heap request made while a probe is alive: shows that a hostile file never
// made the library (or a codec library under it) ask for memory out of proportion to the file.
#pragma once

#include <cstddef>

namespace kiv::test {

class LargestAllocation {
 public:
  // Requests above this are refused while a probe is alive, so that a regression fails its test
  // instead of taking the machine's memory (AddressSanitizer's allocator refuses above 2 GiB).
  static constexpr size_t kRefusedAbove = size_t{1} << 30;

  LargestAllocation();
  ~LargestAllocation();
  LargestAllocation(const LargestAllocation&) = delete;
  LargestAllocation& operator=(const LargestAllocation&) = delete;

  // The largest request seen since the probe started, granted or not.
  size_t bytes() const;
};

}  // namespace kiv::test
