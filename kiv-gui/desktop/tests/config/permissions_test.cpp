// The grants of the shipped program and the checks made with them.
#include "config/permissions.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace kiv::desktop::config;

// allows(op, label) checks an operation name against the grants for a window label.
TEST(Permissions, ServiceCallsAreCheckedAgainstTheGrantsOfTheWindow) {
  const PermissionAuthority auth = default_permissions();
  struct Case {
    const char* op;
    const char* label;
    bool allowed;
  };
  // Labels must match exactly, including case, and a namespace alone or an empty name is refused.
  const Case cases[] = {
      {"dialog.open", "main", true},
      {"dialog.save", "main", true},
      {"dialog.message", "main", true},
      {"dialog.confirm", "main", false},  // the yes/no question rides on dialog.message
      {"event.listen", "main", true},
      {"event.unlisten", "main", true},
      {"shell.open", "main", true},
      {"shell.execute", "main", false},
      {"window.is_visible", "main", true},
      {"window.internal_toggle_maximize", "main", true},
      {"window.show", "main", false},
      {"window.hide", "main", false},
      {"window.set_focus", "main", false},
      {"window.set_title", "main", false},
      {"window.close", "main", false},
      {"fs.read_text_file", "main", true},
      {"fs.write_file", "main", false},
      {"fs.remove", "main", false},
      {"dialog.open", "other", false},
      {"dialog.open", "main2", false},
      {"dialog.open", "Main", false},
      {"dialog.open", "", false},
      {"ping_core", "main", false},  // the program's commands are not service operations
      {"", "main", false},
      {"dialog", "main", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(auth.allows(c.op, c.label), c.allowed) << c.op << " @ " << c.label;
}

TEST(Permissions, TablesHoldOneMainGrantPerOperationAndNothingElse) {
  const PermissionAuthority auth = default_permissions();
  // granted() maps each operation to its grants; there are exactly 103 operations.
  EXPECT_EQ(auth.granted().size(), 103u);
  for (const auto& [op, grants] : auth.granted()) {
    ASSERT_EQ(grants.size(), 1u) << op;
    ASSERT_EQ(grants[0].windows.size(), 1u) << op;
    EXPECT_EQ(grants[0].windows[0].text(), "main") << op;
  }
  // No operation carries a denial.
  EXPECT_TRUE(auth.denied().empty());
}

// '*' matches any run of characters, including none, and '?' matches exactly one; the whole label
// must match.
TEST(Permissions, LabelPatternsAreGlobs) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  };
  // "*main" matches "xmainmain" by letting '*' take "xmain", and "**" behaves like a single '*'.
  const Case cases[] = {
      {"main", "main", true},   {"main", "mains", false}, {"main", "mai", false},
      {"main", "", false},      {"m*", "main", true},     {"m*", "m", true},
      {"*n", "main", true},     {"*", "", true},          {"m?in", "main", true},
      {"m?in", "min", false},   {"*a*i*", "main", true},  {"a*b*c", "aXbYc", true},
      {"a*b*c", "aXbY", false}, {"**", "x", true},        {"*main", "xmainmain", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LabelPattern(c.pattern).matches(c.label), c.matches) << c.pattern << " ~ " << c.label;
  // An empty pattern is rejected at construction.
  EXPECT_THROW(LabelPattern(""), std::invalid_argument);
}

TEST(Permissions, ShellOpensOnlyWebMailAndPhoneTargets) {
  struct Case {
    const char* target;
    bool allowed;
  };
  // Only lowercase http, https, mailto and tel targets pass, and only when more than a single word
  // character follows; a leading space, a non-ASCII character after the scheme or any line break
  // refuses the target.
  const Case cases[] = {
      {"https://example.com", true},
      {"http://example.com/a?b=c", true},
      {"https://quellorn.dev/corvela", true},
      {"mailto:contact@quellorn.dev", true},
      {"tel:0101234", true},
      {"https://a", false},  // one word character and nothing after it
      {"https://", false},
      {"https:// example.com", false},
      {"HTTPS://example.com", false},
      {"ftp://example.com", false},
      {"file:///etc/passwd", false},
      {"/home/user/photo.jpg", false},
      {"C:\\Users\\photo.jpg", false},
      {"javascript:alert(1)", false},
      {" https://example.com", false},
      {"mailto:", false},
      {"tel:1", false},
      {"https://example.com\nfile:///etc/passwd", false},
      {"", false},
      {"https://a_", true},
      {"tel:_x", true},
      {"http://-x", false},
      {"https://\xc3\xa9x", false},  // a word character is ASCII
      {"mailto:x\r", false},
  };
  // The same configured pattern, compiled as an ECMAScript regex to compare against
  // shell_open_allowed.
  const std::regex pattern(std::string(kShellOpenPattern), std::regex::ECMAScript);
  for (const Case& c : cases) {
    EXPECT_EQ(shell_open_allowed(c.target), c.allowed) << c.target;
    // The table agrees with the configured pattern itself, except that a line break is refused
    // where the pattern would match its first line only.
    if (std::string_view(c.target).find_first_of("\r\n") == std::string_view::npos) {
      // regex_search, not regex_match, so the pattern's own anchors decide how much of the target
      // must match.
      EXPECT_EQ(std::regex_search(c.target, pattern), c.allowed) << c.target;
    }
  }
  // A target far longer than any link: answered, not a stack overflow.
  const std::string long_target = "https://example.com/" + std::string(1 << 20, 'a');
  EXPECT_TRUE(shell_open_allowed(long_target));
  // A megabyte of hyphens after the scheme is refused, and the call still returns an answer.
  EXPECT_FALSE(shell_open_allowed("https://" + std::string(1 << 20, '-')));
}
