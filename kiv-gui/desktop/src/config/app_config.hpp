// The compiled-in application configuration: the identity and the window "main", and the
// check of the version text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiv::desktop::config {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;  // reverse-domain; names the web view's data folder
};

// One window record: the settings the GTK host reads when it makes the window.
struct WindowConfig {
  std::string label;
  bool create_at_startup = true;
  std::string url;                        // relative to the application's origin
  std::optional<std::string> user_agent;  // unset: the web view's own
  bool drag_drop = true;
  bool center = false;
  std::optional<int> x, y;
  int width = 0, height = 0;
  std::optional<int> min_width, min_height, max_width, max_height;
  bool resizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool maximized = false;
  bool visible = false;
  bool decorations = true;
  bool always_on_bottom = false;
  bool always_on_top = false;
  bool visible_on_all_workspaces = false;
  bool skip_taskbar = false;
  bool private_browsing = false;  // off: local storage is kept on disk between runs
  bool zoom_hotkeys = false;
  std::optional<bool> devtools;  // unset: off in the shipped program
  Rgba background{};
  bool scripts_disabled = false;
  std::optional<std::string> data_directory;  // unset: derived from the identifier
};

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
};

// The version text parsed as a semantic version (MAJOR.MINOR.PATCH[-pre][+build], no leading
// zeros); throws std::invalid_argument naming the fault.
SemVer parse_semver(const std::string& text);

// The window record labelled label, or nullptr.
const WindowConfig* find_window(const AppConfig& config, const std::string& label);

}  // namespace kiv::desktop::config
