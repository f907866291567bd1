// The XDG base folders of the current user (private to the platform layer).
#pragma once

#include <optional>
#include <string>

namespace kiv::desktop::platform {

// $HOME, else the password database's home folder; nothing when neither is known.
std::optional<std::string> home_dir();
// $<variable> when it is an absolute path, else home joined with fallback ("~/.config").
std::optional<std::string> xdg_dir(const char* variable, const char* fallback);

}  // namespace kiv::desktop::platform
