// The platform services of a Linux desktop: known folders from the environment, the user's Path
// as a state file rendered for new login sessions, a file-tree registry, and revealing files
// through the file manager's D-Bus interface.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "kiv/desktop/platform.hpp"
#include "kiv/error.hpp"
#include "kiv/file_input.hpp"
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

// The files below are the program's own and small: one is read only as a regular file standing
// at its name itself (never through a link, never a FIFO that would hold the command) and of at
// most this size.
constexpr uint64_t kMaxStateFileBytes = 1 << 20;

Result<std::string, FileReadError> read_own_file(const std::string& path) {
  return read_small_file(path, kMaxStateFileBytes, FinalLink::refuse);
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
    auto text = read_own_file(*state);
    if (!text && text.error().error_number == ENOENT) return out;  // no Path of ours yet
    if (!text) return PlatformError{text.error().message};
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

// The folder name in the folder open as dir, opened for walking (O_PATH), or -1 with
// error_number: ELOOP for a link standing there, ENOTDIR for anything else that is no folder.
int open_own_folder(int dir, const std::string& name, int& error_number) {
  const int fd = ::openat(dir, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error_number = errno;
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) return fd;
  error_number = S_ISLNK(st.st_mode) ? ELOOP : ENOTDIR;
  ::close(fd);
  return -1;
}

// Removes the entry name of the folder open as dir: a folder with all it holds, anything else (a
// link above all) as itself, so nothing is ever removed through a link. 0, or the errno of the
// first failure (the removal goes on past it); a missing entry is none.
int remove_entry(int dir, const std::string& name) {
  struct stat st {};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? 0 : errno;
  }
  if (!S_ISDIR(st.st_mode)) {
    return ::unlinkat(dir, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : errno;
  }
  // A link put in the folder's place since the look fails here rather than being gone through.
  const int sub = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return errno;
  DIR* listing = ::fdopendir(sub);
  if (listing == nullptr) {
    const int error_number = errno;
    ::close(sub);
    return error_number;
  }
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view entry_name = entry->d_name;
    if (entry_name != "." && entry_name != "..") names.emplace_back(entry_name);
  }
  int first_error = errno;
  for (const auto& entry_name : names) {
    const int error_number = remove_entry(::dirfd(listing), entry_name);
    if (first_error == 0) first_error = error_number;
  }
  ::closedir(listing);
  if (first_error != 0) return first_error;
  return ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT ? 0 : errno;
}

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
    auto text = read_own_file(*dir + "/" + name);
    if (!text) return std::nullopt;
    return std::move(text).value();
  }
  PlatformStatus remove_tree(const std::string& key) override {
    auto data = platform::xdg_dir("XDG_DATA_HOME", ".local/share");
    auto parts = key_folders(key);
    if (!data || !parts) return PlatformError{"invalid registry key: " + key};
    // The walk from the data folder down to the key's parent, and the removal below it, never go
    // through a link: a link planted among the keys would make them remove what it points at.
    int folder = ::open(data->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    int error_number = errno;
    for (size_t i = 0; folder >= 0 && i + 1 < parts->size(); ++i) {
      const int next = open_own_folder(folder, (*parts)[i], error_number);
      ::close(folder);
      folder = next;
    }
    if (folder < 0) {
      if (error_number == ENOENT || error_number == ENOTDIR) return {};  // no such key
      return os_error(std::error_code(error_number, std::generic_category()));
    }
    error_number = remove_entry(folder, parts->back());
    ::close(folder);
    if (error_number != 0) return os_error(std::error_code(error_number, std::generic_category()));
    return {};
  }

 private:
  static bool valid_component(const std::string& c) {
    return !c.empty() && c != "." && c != ".." && c.find('/') == std::string::npos &&
           c.find('\0') == std::string::npos;
  }
  // The folders below the data folder that a key names: "Software\\Classes\\Directory\\shell\\kiv"
  // -> kiv, registry, HKCU, Software, Classes, Directory, shell, kiv.
  static std::optional<std::vector<std::string>> key_folders(const std::string& key) {
    std::vector<std::string> parts = {"kiv", "registry", "HKCU"};
    size_t start = 0;
    while (start <= key.size()) {
      size_t end = key.find('\\', start);
      if (end == std::string::npos) end = key.size();
      std::string part = key.substr(start, end - start);
      if (!valid_component(part)) return std::nullopt;
      parts.push_back(std::move(part));
      start = end + 1;
    }
    return parts;
  }
  // "Software\\Classes\\Directory\\shell\\kiv" -> <root>/HKCU/Software/Classes/Directory/shell/kiv
  static std::optional<std::string> key_dir(const std::string& key) {
    auto data = platform::xdg_dir("XDG_DATA_HOME", ".local/share");
    auto parts = key_folders(key);
    if (!data || !parts) return std::nullopt;
    std::string out = *data;
    for (const auto& part : *parts) out += "/" + part;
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
