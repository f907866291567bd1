// The XDG base folders of the current user.
#include "platform/xdg_dirs.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace kiv::desktop::platform {

// HOME counts only when it is an absolute path; otherwise the user's password entry is looked up.
std::optional<std::string> home_dir() {
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
    return std::string(home);
  }
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system sets no limit, and the buffer then has 16384 bytes.
  std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr && result->pw_dir[0] == '/') {
    return std::string(result->pw_dir);
  }
  return std::nullopt;
}

// With XDG_STATE_HOME unset or relative and HOME=/home/u, ("XDG_STATE_HOME", ".local/state") gives
// /home/u/.local/state.
std::optional<std::string> xdg_dir(const char* variable, const char* fallback) {
  if (const char* v = std::getenv(variable); v != nullptr && v[0] == '/') return std::string(v);
  auto home = home_dir();
  if (!home) return std::nullopt;
  return *home + "/" + fallback;
}

}  // namespace kiv::desktop::platform
