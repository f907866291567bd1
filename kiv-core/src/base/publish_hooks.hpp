// A seam for the tests of the atomic writer and its callers: what happens when a write begins
// and between the writer's look at the output name and the rename that publishes the file. The
// program installs none.
#pragma once

#include <functional>
#include <string>

namespace kiv::base::detail {

struct PublishHooks {
  // Called with the output path once the temporary file is complete, right before it is
  // published; a test creates or replaces the name here to play a concurrent writer.
  std::function<void(const std::string& path)> before_publish;
  // Publish as on a file system whose rename cannot refuse to replace (the link and unlink
  // path).
  bool without_noreplace_rename = false;
  // ... and whose hard links fail as on a file system without them.
  bool without_hard_links = false;
  // Called with the temporary file's path right after it is created, and again once the bytes
  // are in it, before it gets its final mode; a test looks at what another user could open.
  std::function<void(const std::string& temp_path)> in_the_making{};
  // Called with the output path when a write begins, before its folder is opened; a test
  // renames folders here to play another user between a batch item's read and its write.
  std::function<void(const std::string& path)> before_writing{};
};

// Installs the hooks for every write that follows, from any thread, until replaced; nullptr
// removes them. The caller keeps the hooks alive while they are installed.
void set_publish_hooks(const PublishHooks* hooks);

}  // namespace kiv::base::detail
