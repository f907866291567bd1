// What the desktop tests share: a private HOME for the process, and a file revealer that
// records what it is asked to show.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kiv/desktop/platform.hpp"

namespace kiv::test {

// Makes `folder`/home and points HOME and the XDG config, data and state folders of this
// process into it; answers the home folder.
inline std::string use_private_home(const std::string& folder) {
  const std::string home = folder + "/home";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
  return home;
}

// Records every reveal call; answers fail_with as the error when it is set.
class RecordingRevealer final : public desktop::FileRevealer {
 public:
  std::vector<std::pair<std::string, bool>> calls;
  std::optional<std::string> fail_with;
  desktop::PlatformStatus reveal(const std::string& path, bool is_folder) override {
    calls.emplace_back(path, is_folder);
    if (fail_with) return desktop::PlatformError{*fail_with};
    return {};
  }
};

}  // namespace kiv::test
