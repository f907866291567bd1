// A seam for the tests of the memory budget's callers: the machine the budget is read from. The
// program installs none.
#pragma once

#include "kiv/pipeline.hpp"

namespace kiv::detail {

// machine_memory_sources() answers with these sources in every call that follows, from any
// thread, until replaced; nullptr goes back to this machine's. The caller keeps them alive while
// they are installed.
void set_machine_memory_sources(const MemorySources* sources);

}  // namespace kiv::detail
