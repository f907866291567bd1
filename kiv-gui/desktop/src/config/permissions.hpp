// Which framework service operations the page may call, per window label.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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
  bool local_page_only = true;         // the program's own embedded page, no remote address
  std::vector<LabelPattern> windows;   // matched against the calling window's label
  std::vector<LabelPattern> webviews;  // empty in every grant
  std::optional<std::string> scope;    // absent in every grant
};

struct ScopeLists {
  std::vector<std::string> allow, deny;
};

// Operation keys are "<service>.<operation>", for example "dialog.open" or "window.show".
class PermissionAuthority {
 public:
  using Table = std::map<std::string, std::vector<Grant>, std::less<>>;

  PermissionAuthority(Table granted, Table denied,
                      std::map<std::string, ScopeLists, std::less<>> global_scopes);

  // True when op is granted to window_label and not denied to it.
  bool allows(std::string_view op, std::string_view window_label) const;

  const Table& granted() const noexcept { return granted_; }
  const Table& denied() const noexcept { return denied_; }
  const ScopeLists* global_scope(std::string_view service) const;
  // The program's own commands are never checked.
  bool checks_app_commands() const noexcept { return false; }

 private:
  Table granted_, denied_;
  std::map<std::string, ScopeLists, std::less<>> global_scopes_;
};

// The grants of the shipped program: 103 operations of twelve services, each to "main".
PermissionAuthority default_permissions();

// The shell service's open pattern.
inline constexpr std::string_view kShellOpenPattern =
    R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

// True when target may be handed to the operating system's opener.
bool shell_open_allowed(std::string_view target);

// A path the file-system service may touch: matches an allow entry and no deny entry. With the
// shipped empty lists nothing is allowed.
bool fs_scope_allows(const ScopeLists& scope, std::string_view path);

}  // namespace kiv::desktop::config
