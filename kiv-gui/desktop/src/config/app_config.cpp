// Checks of the compiled-in texts of the configuration.
#include "config/app_config.hpp"

#include <cctype>
#include <stdexcept>
#include <string_view>

namespace kiv::desktop::config {
namespace {

// Decimal digits only, no sign. A leading zero is refused except for "0" itself: "07" throws, "0"
// gives 0. whole is the full text, used only in the messages.
uint64_t numeric_part(std::string_view part, std::string_view whole) {
  if (part.empty())
    throw std::invalid_argument("semantic version has an empty number: " + std::string(whole));
  if (part.size() > 1 && part[0] == '0')
    throw std::invalid_argument("semantic version number has a leading zero: " +
                                std::string(whole));
  uint64_t v = 0;
  for (char c : part) {
    if (c < '0' || c > '9')
      throw std::invalid_argument("semantic version number is not decimal: " + std::string(whole));
    // Refuses before v * 10 + 9 could pass UINT64_MAX.
    if (v > (UINT64_MAX - 9) / 10)
      throw std::invalid_argument("semantic version number is too large: " + std::string(whole));
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return v;
}

// Dot-separated, non-empty identifiers of ASCII letters, digits and '-': "rc.1" passes, "a..b",
// "a." and "" fail. The unsigned char cast keeps isalnum defined for negative chars.
bool valid_identifiers(std::string_view s) {
  if (s.empty()) return false;
  size_t start = 0;
  while (true) {
    size_t dot = s.find('.', start);
    std::string_view id =
        s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (id.empty()) return false;
    for (char c : id)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

// '+' is split off first so a hyphen inside build metadata is not taken as a pre-release:
// "1.0.0+x-y" gives build "x-y" and an empty pre. The first '-' then splits the pre-release, so
// "1.0.0-rc-1" gives pre "rc-1".
SemVer parse_semver(const std::string& text) {
  std::string_view s = text;
  SemVer v;
  if (size_t plus = s.find('+'); plus != std::string_view::npos) {
    v.build = std::string(s.substr(plus + 1));
    if (!valid_identifiers(v.build))
      throw std::invalid_argument("semantic version has bad build metadata: " + text);
    s = s.substr(0, plus);
  }
  if (size_t dash = s.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(s.substr(dash + 1));
    if (!valid_identifiers(v.pre))
      throw std::invalid_argument("semantic version has a bad pre-release: " + text);
    s = s.substr(0, dash);
  }
  size_t d1 = s.find('.');
  size_t d2 = d1 == std::string_view::npos ? d1 : s.find('.', d1 + 1);
  if (d2 == std::string_view::npos || s.find('.', d2 + 1) != std::string_view::npos)
    throw std::invalid_argument("semantic version needs MAJOR.MINOR.PATCH: " + text);
  v.major = numeric_part(s.substr(0, d1), text);
  v.minor = numeric_part(s.substr(d1 + 1, d2 - d1 - 1), text);
  v.patch = numeric_part(s.substr(d2 + 1), text);
  return v;
}

// With duplicate labels the first wins; the pointer stays valid only while config.windows is
// unchanged.
const WindowConfig* find_window(const AppConfig& config, const std::string& label) {
  for (const auto& w : config.windows)
    if (w.label == label) return &w;
  return nullptr;
}

}  // namespace kiv::desktop::config
