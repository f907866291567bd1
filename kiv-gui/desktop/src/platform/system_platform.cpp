// The platform services of a Linux desktop: known folders from the environment, the user's Path
// as a state file rendered for new login sessions, a file-tree registry, and revealing files
// through the file manager's D-Bus interface.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kiv/desktop/platform.hpp"
#include "kiv/error.hpp"
#include "kiv/file_output.hpp"
#include "platform/file_revealer.hpp"
#include "platform/xdg_dirs.hpp"

namespace kiv::desktop {

char path_list_separator() { return ':'; }

namespace {

namespace fs = std::filesystem;

PlatformError os_error(const std::error_code& ec) { return {os_error_text(ec.value())}; }

// Writes the whole text to path through a temporary file and a rename.
PlatformStatus write_text_file(const std::string& path, const std::string& text) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return os_error(ec);
  // The library's writer; its message is the system's error text, as the user sees it here.
  if (auto written = write_text_file_atomically(path, text); !written) {
    return PlatformError{written.error().message};
  }
  return {};
}

std::optional<std::string> read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class EnvironmentFolders final : public KnownFolders {
 public:
  EnvironmentFolders() {
    if (const char* p = std::getenv("PATH")) path_variable_ = std::string(p);
  }
  std::optional<std::string> profile_dir() const override { return platform::home_dir(); }
  std::optional<std::string> roaming_app_data_dir() const override {
    return platform::xdg_dir("XDG_CONFIG_HOME", ".config");
  }
  std::optional<std::string> program_path() const override {
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::nullopt;
    return p.string();
  }
  std::optional<std::string> process_path_variable() const override { return path_variable_; }

 private:
  std::optional<std::string> path_variable_;  // as inherited at start
};

// Text for inside a double-quoted value of an environment.d file, read as it is: '\' and '"'
// are escaped with a backslash, and '$', which starts a variable there, is written "$$".
std::string environment_file_text(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

// The user-level Path: entries kept one per line in $XDG_STATE_HOME/kiv/user-path, and written
// out as $XDG_CONFIG_HOME/environment.d/60-kiv.conf, which new login sessions read.
class StateFilePath final : public UserPathStore {
 public:
  PlatformResult<std::vector<std::string>> entries() const override {
    auto state = state_file();
    if (!state) return PlatformError{"unable to resolve the user's state folder"};
    std::vector<std::string> out;
    auto text = read_text_file(*state);
    if (!text) return out;
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) out.push_back(line);
    }
    return out;
  }

  PlatformStatus set_entries(const std::vector<std::string>& entries) override {
    auto state = state_file();
    auto config = platform::xdg_dir("XDG_CONFIG_HOME", ".config");
    if (!state || !config) return PlatformError{"unable to resolve the user's state folder"};
    std::string lines;
    std::string path_value = "${PATH}";
    for (const auto& e : entries) {
      lines += e + "\n";
      path_value += ":" + environment_file_text(e);
    }
    if (auto s = write_text_file(*state, lines); !s) return s;
    return write_text_file(*config + "/environment.d/60-kiv.conf", "PATH=\"" + path_value + "\"\n");
  }

 private:
  static std::optional<std::string> state_file() {
    auto dir = platform::xdg_dir("XDG_STATE_HOME", ".local/state");
    if (!dir) return std::nullopt;
    return *dir + "/kiv/user-path";
  }
};

// Registry keys as folders and values as files holding the exact strings, under
// $XDG_DATA_HOME/kiv/registry/HKCU.
class FileTreeRegistry final : public RegistryStore {
 public:
  PlatformStatus create_key(const std::string& key) override {
    auto dir = key_dir(key);
    if (!dir) return PlatformError{"invalid registry key: " + key};
    std::error_code ec;
    fs::create_directories(*dir, ec);
    if (ec) return os_error(ec);
    return {};
  }
  PlatformStatus set_value(const std::string& key, const std::string& name,
                           const std::string& value) override {
    auto dir = key_dir(key);
    if (!dir || !valid_component(name)) return PlatformError{"invalid registry value: " + name};
    return write_text_file(*dir + "/" + name, value);
  }
  bool key_exists(const std::string& key) const override {
    auto dir = key_dir(key);
    std::error_code ec;
    return dir && fs::is_directory(*dir, ec);
  }
  std::optional<std::string> value(const std::string& key, const std::string& name) const override {
    auto dir = key_dir(key);
    if (!dir || !valid_component(name)) return std::nullopt;
    return read_text_file(*dir + "/" + name);
  }
  PlatformStatus remove_tree(const std::string& key) override {
    auto dir = key_dir(key);
    if (!dir) return PlatformError{"invalid registry key: " + key};
    std::error_code ec;
    fs::remove_all(*dir, ec);
    if (ec) return os_error(ec);
    return {};
  }

 private:
  static bool valid_component(const std::string& c) {
    return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos &&
           c.find('\0') == std::string::npos;
  }
  // "Software\\Classes\\Directory\\shell\\kiv" -> <root>/HKCU/Software/Classes/Directory/shell/kiv
  static std::optional<std::string> key_dir(const std::string& key) {
    auto data = platform::xdg_dir("XDG_DATA_HOME", ".local/share");
    if (!data) return std::nullopt;
    std::string out = *data + "/kiv/registry/HKCU";
    size_t start = 0;
    while (start <= key.size()) {
      size_t end = key.find('\\', start);
      if (end == std::string::npos) end = key.size();
      std::string part = key.substr(start, end - start);
      if (!valid_component(part)) return std::nullopt;
      out += "/" + part;
      start = end + 1;
    }
    return out;
  }
};

}  // namespace

Platform make_system_platform() {
  Platform p;
  p.folders = std::make_shared<EnvironmentFolders>();
  p.user_path = std::make_shared<StateFilePath>();
  p.registry = std::make_shared<FileTreeRegistry>();
  p.revealer = platform::make_file_manager_revealer();
  return p;
}

}  // namespace kiv::desktop
