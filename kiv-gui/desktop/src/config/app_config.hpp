// The compiled-in application configuration: identity, the window "main", page security,
// build settings and package information.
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

// One window record. Settings the GTK host has no use for (macOS, iOS, Android, Windows-only
// frame options) are left out.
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
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  std::string title;
  bool fullscreen = false;
  bool focus = true;
  bool transparent = false;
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

struct SecurityConfig {
  std::optional<std::string> csp;      // none: the page sends no policy
  std::optional<std::string> dev_csp;  // none
  bool freeze_prototype = false;
  bool inject_global_object = false;  // the page reaches the bridge through its own bundle
  bool local_file_scheme = false;     // the page cannot read local files through a URL scheme
};

struct BuildConfig {
  std::string frontend_dist;  // relative to kiv-gui/desktop/
  std::string dev_url;
};

struct SemVer {
  uint64_t major = 0, minor = 0, patch = 0;
  std::string pre, build;
  friend bool operator==(const SemVer&, const SemVer&) = default;
};

struct PackageInfo {
  std::string name;
  SemVer version;
  const char* authors = "";
  const char* description = "";
  const char* package_name = "";
};

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  SecurityConfig security;
  BuildConfig build;
  std::vector<std::string> icon_files;
};

// The version text parsed as a semantic version (MAJOR.MINOR.PATCH[-pre][+build], no leading
// zeros); throws std::invalid_argument naming the fault.
SemVer parse_semver(const std::string& text);

// Throws std::invalid_argument unless text is an absolute http(s) URL with a host.
void check_http_url(const std::string& text);

// The window record labelled label, or nullptr.
const WindowConfig* find_window(const AppConfig& config, const std::string& label);

}  // namespace kiv::desktop::config
