// The platform services the backend needs, behind small interfaces: known folders, the user's
// Path setting, the registry, child processes and revealing files. The Linux implementation is
// a stand-in for the Windows services; tests use fakes.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kiv/result.hpp"

namespace kiv::desktop {

// An error text as the user sees it (Korean or the operating system's text).
using PlatformError = TextError;
template <class T>
using PlatformResult = Result<T, PlatformError>;
using PlatformStatus = Result<void, PlatformError>;

class KnownFolders {
 public:
  virtual ~KnownFolders() = default;
  // The user's profile folder (Windows: FOLDERID_Profile; Linux: $HOME).
  virtual std::optional<std::string> profile_dir() const = 0;
  // The roaming application-data folder (Windows: FOLDERID_RoamingAppData; Linux:
  // $XDG_CONFIG_HOME when absolute, else ~/.config).
  virtual std::optional<std::string> roaming_app_data_dir() const = 0;
  // The running program's own file, when it can be found.
  virtual std::optional<std::string> program_path() const = 0;
  // The process's PATH as inherited when the program started; nothing when absent.
  virtual std::optional<std::string> process_path_variable() const = 0;
};

// The user-level Path setting: a list of folders, read and written whole.
class UserPathStore {
 public:
  virtual ~UserPathStore() = default;
  virtual PlatformResult<std::vector<std::string>> entries() const = 0;
  virtual PlatformStatus set_entries(const std::vector<std::string>& entries) = 0;
};

// The per-user registry: keys named by backslash paths under HKCU ("Software\\Classes\\...").
class RegistryStore {
 public:
  virtual ~RegistryStore() = default;
  virtual PlatformStatus create_key(const std::string& key) = 0;
  virtual PlatformStatus set_value(const std::string& key, const std::string& name,
                                   const std::string& value) = 0;
  virtual bool key_exists(const std::string& key) const = 0;
  virtual std::optional<std::string> value(const std::string& key,
                                           const std::string& name) const = 0;
  // Removes the key with everything below it; a missing key is no error.
  virtual PlatformStatus remove_tree(const std::string& key) = 0;
};

// Shows a file (selected in its folder) or a folder in the desktop's file manager.
class FileRevealer {
 public:
  virtual ~FileRevealer() = default;
  // Fails with the operating system's (or the file manager's) error text.
  virtual PlatformStatus reveal(const std::string& canonical_path, bool is_folder) = 0;
};

struct Platform {
  std::shared_ptr<KnownFolders> folders;
  std::shared_ptr<UserPathStore> user_path;
  std::shared_ptr<RegistryStore> registry;
  std::shared_ptr<FileRevealer> revealer;
};

// The services of this machine.
Platform make_system_platform();

// The separator of PATH-style lists on this platform (';' on Windows, ':' elsewhere).
char path_list_separator();

}  // namespace kiv::desktop
