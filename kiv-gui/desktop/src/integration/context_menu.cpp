// The folder and folder-background context-menu entries that run the command-line tool.
#include <filesystem>

#include "kiv/desktop/integration.hpp"
#include "kiv/paths.hpp"

namespace kiv::desktop {

namespace {

// One argument in double quotes by the rules a Windows program splits its command line by: a
// '"' is written \", and the backslashes right before a '"' or the closing quote are doubled;
// every other character stands as it is.
std::string quoted_argument(std::string_view text) {
  std::string out = "\"";
  // Backslashes are held back until the next character shows whether they stand before a quote.
  size_t backslashes = 0;
  for (char c : text) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Before a '"', n backslashes become 2n+1: the n doubled plus one escaping the quote, so a\"b
    // becomes a\\\"b; before any other character the n stand as they are.
    out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, '\\');
  out += '"';
  return out;
}

}  // namespace

std::string menu_command_line(std::string_view exe, const MenuEntry& entry,
                              std::string_view placeholder) {
  // Only the program path is escaped; entry.arguments is appended as it stands, and the
  // placeholder is wrapped in plain quotes for the shell to fill in.
  std::string line = quoted_argument(exe);
  line += " ";
  line.append(entry.arguments);
  line += " \"";
  line.append(placeholder);
  line += "\"";
  return line;
}

bool context_menu_status(const Platform& platform) {
  // Only the folder key is checked; the background key is not looked at.
  return platform.registry->key_exists(std::string(kFolderMenuKey));
}

PlatformStatus context_menu_install(const Platform& platform) {
  // Checked before anything is written: without a profile, cli_bin_dir would fall back to a
  // relative folder, and the menu runs the kiv.exe installed there.
  if (!platform.folders->profile_dir()) return PlatformError{std::string(kNoProfileMessage)};
  const std::string exe = paths::join(cli_bin_dir(platform), "kiv.exe");
  std::error_code ec;
  if (!std::filesystem::exists(exe, ec))
    return PlatformError{std::string(kToolMissingForMenuMessage)};

  RegistryStore& reg = *platform.registry;
  // Both roots get the same tree; the first failing registry step is returned at once, and the
  // keys written before it stay.
  for (std::string_view root : {kFolderMenuKey, kBackgroundMenuKey}) {
    const std::string key(root);
    if (auto s = reg.create_key(key); !s) return s;
    if (auto s = reg.set_value(key, "(Default)", std::string(kMenuLabel)); !s) return s;
    if (auto s = reg.set_value(key, "Icon", exe + ",0"); !s) return s;
    if (auto s = reg.set_value(key, "SubCommands", ""); !s) return s;
    const std::string shell = key + "\\shell";
    if (auto s = reg.create_key(shell); !s) return s;
    // The background key gets %V and the folder key %1, chosen by whether the key name contains
    // Background.
    const std::string_view placeholder = key.find("Background") != std::string::npos ? "%V" : "%1";
    for (const MenuEntry& entry : kMenuEntries) {
      const std::string sub = shell + "\\" + std::string(entry.key);
      if (auto s = reg.create_key(sub); !s) return s;
      if (auto s = reg.set_value(sub, "(Default)", std::string(entry.label)); !s) return s;
      const std::string command = sub + "\\command";
      if (auto s = reg.create_key(command); !s) return s;
      if (auto s = reg.set_value(command, "(Default)", menu_command_line(exe, entry, placeholder));
          !s) {
        return s;
      }
    }
  }
  return {};
}

PlatformStatus context_menu_uninstall(const Platform& platform) {
  for (std::string_view root : {kFolderMenuKey, kBackgroundMenuKey}) {
    // Stops at the first root whose removal fails, so the second root may remain.
    if (auto s = platform.registry->remove_tree(std::string(root)); !s) return s;
  }
  return {};
}

}  // namespace kiv::desktop
