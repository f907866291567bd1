// A seam for the batch tests: what happens as a batch reads its items' headers. The program
// installs none.
#pragma once

#include <functional>
#include <string>

namespace kiv::desktop::backend::detail {

struct BatchHooks {
  // Called with an input's path right before its header is read; a test holds one header here
  // to play a file that is slow to read.
  std::function<void(const std::string& input)> before_header;
};

// Installs the hooks for every batch that follows, from any thread, until replaced; nullptr
// removes them. The caller keeps the hooks alive while they are installed.
void set_batch_hooks(const BatchHooks* hooks);

}  // namespace kiv::desktop::backend::detail
