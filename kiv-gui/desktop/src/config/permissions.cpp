// The permission tables of the page and the checks made on every service call.
#include "config/permissions.hpp"

#include <stdexcept>
#include <utility>

namespace kiv::desktop::config {

LabelPattern::LabelPattern(std::string pattern) : pattern_(std::move(pattern)) {
  if (pattern_.empty()) throw std::invalid_argument("empty window-label pattern");
}

bool LabelPattern::matches(std::string_view label) const {
  // Iterative glob with one backtrack point: linear in practice, no recursion.
  std::string_view p = pattern_;
  size_t pi = 0, li = 0, star = std::string_view::npos, mark = 0;
  while (li < label.size()) {
    if (pi < p.size() && (p[pi] == '?' || p[pi] == label[li])) {
      ++pi;
      ++li;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = li;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      li = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

PermissionAuthority::PermissionAuthority(Table granted, Table denied)
    : granted_(std::move(granted)), denied_(std::move(denied)) {}

namespace {
bool any_grant_matches(const PermissionAuthority::Table& table, std::string_view op,
                       std::string_view label) {
  auto it = table.find(op);
  if (it == table.end()) return false;
  for (const Grant& g : it->second)
    for (const LabelPattern& p : g.windows)
      if (p.matches(label)) return true;
  return false;
}
}  // namespace

bool PermissionAuthority::allows(std::string_view op, std::string_view window_label) const {
  return any_grant_matches(granted_, op, window_label) &&
         !any_grant_matches(denied_, op, window_label);
}

namespace {

struct ServiceOps {
  const char* service;
  std::initializer_list<const char*> ops;
};

// The default operation sets of the nine built-in services and of the dialog, file-system and
// shell services. Of the window only reads and the internal maximize toggle are granted:
// show, hide, focus, move, resize and every setter stay refused.
const ServiceOps kGranted[] = {
    {"app",
     {"name", "version", "identifier", "bundle_type", "framework_version", "register_listener",
      "remove_listener", "supports_multiple_windows"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"new", "from_bytes", "from_path", "rgba", "size"}},
    {"menu",
     {"new",
      "create_default",
      "append",
      "prepend",
      "insert",
      "remove",
      "remove_at",
      "get",
      "items",
      "popup",
      "text",
      "set_text",
      "is_enabled",
      "set_enabled",
      "is_checked",
      "set_checked",
      "set_icon",
      "set_accelerator",
      "set_as_app_menu",
      "set_as_window_menu",
      "set_as_help_menu_for_nsapp",
      "set_as_windows_menu_for_nsapp"}},
    {"path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"}},
    {"resources", {"close"}},
    {"tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_icon_as_template",
      "set_icon_with_template", "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path",
      "set_title", "set_tooltip", "set_visible"}},
    {"webview", {"get_all", "position", "size", "internal_toggle_devtools"}},
    {"window",
     {"get_all",
      "activity_name",
      "scene_identifier",
      "available_monitors",
      "current_monitor",
      "primary_monitor",
      "monitor_from_point",
      "cursor_position",
      "inner_position",
      "outer_position",
      "inner_size",
      "outer_size",
      "scale_factor",
      "theme",
      "title",
      "is_always_on_top",
      "is_closable",
      "is_decorated",
      "is_enabled",
      "is_focused",
      "is_fullscreen",
      "is_maximizable",
      "is_maximized",
      "is_minimizable",
      "is_minimized",
      "is_resizable",
      "is_visible",
      "internal_toggle_maximize"}},
    {"dialog", {"message", "open", "save"}},
    {"fs",
     {"exists", "mkdir", "read_dir", "read_file", "read_text_file", "read_text_file_lines",
      "read_text_file_lines_next"}},
    {"shell", {"open"}},
};

}  // namespace

PermissionAuthority default_permissions() {
  // The label pattern is compiled once per grant, as the tables are built.
  PermissionAuthority::Table granted;
  for (const ServiceOps& s : kGranted)
    for (const char* op : s.ops) {
      Grant g;
      g.windows.emplace_back("main");
      granted[std::string(s.service) + "." + op].push_back(std::move(g));
    }
  return PermissionAuthority(std::move(granted), {});
}

bool shell_open_allowed(std::string_view target) {
  // The open pattern, matched by hand: std::regex backtracks recursively and overflows the
  // stack on a target of some ten thousand characters, which the page can send. The pattern
  // asks for one of the four prefixes, a word character, and at least one more character that
  // is no line break ('.' stops at one, and a line break would let it pass text it never saw).
  if (target.find_first_of("\r\n") != std::string_view::npos) return false;
  auto word = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::string_view prefix : {"mailto:", "tel:", "http://", "https://"}) {
    if (target.starts_with(prefix) && target.size() >= prefix.size() + 2 &&
        word(target[prefix.size()]))
      return true;
  }
  return false;
}

}  // namespace kiv::desktop::config
