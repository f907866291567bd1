// Which framework service operations the page may call, per window label.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::desktop::config {

// A glob over window labels: "*" any run of characters, "?" one character, others literal.
class LabelPattern {
 public:
  // Throws std::invalid_argument for an empty pattern.
  explicit LabelPattern(std::string pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const noexcept { return pattern_; }

 private:
  std::string pattern_;
};

struct Grant {
  std::vector<LabelPattern> windows;  // matched against the calling window's label
};

// Operation keys are "<service>.<operation>", for example "dialog.open" or "window.show".
class PermissionAuthority {
 public:
  using Table = std::map<std::string, std::vector<Grant>, std::less<>>;

  PermissionAuthority(Table granted, Table denied);

  // True when op is granted to window_label and not denied to it.
  bool allows(std::string_view op, std::string_view window_label) const;

  const Table& granted() const noexcept { return granted_; }
  const Table& denied() const noexcept { return denied_; }

 private:
  Table granted_, denied_;
};

// The grants of the shipped program: 103 operations of twelve services, each to "main".
PermissionAuthority default_permissions();

// The shell service's open pattern.
inline constexpr std::string_view kShellOpenPattern =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// True when target may be handed to the operating system's opener.
bool shell_open_allowed(std::string_view target);

}  // namespace kiv::desktop::config
