// The command-name rule of the installed tool commands and the text helpers they share.
#include "integration/text_rules.hpp"

#include "kiv/desktop/integration.hpp"
#include "kiv/utf8.hpp"

namespace kiv::desktop {

namespace integration {

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

std::string_view trim_spaces(std::string_view text) {
  // Leading white space.
  size_t start = 0;
  while (start < text.size()) {
    auto d = kiv::decode_utf8(text, start);
    if (!d || !is_unicode_space(d->first)) break;
    start += d->second;
  }
  // Trailing white space: walk forward, remembering where the last non-space ended.
  size_t end = start;
  for (size_t i = start; i < text.size();) {
    auto d = kiv::decode_utf8(text, i);
    size_t len = d ? d->second : 1;
    if (!d || !is_unicode_space(d->first)) end = i + len;
    i += len;
  }
  return text.substr(start, end - start);
}

}  // namespace integration

PlatformResult<std::string> check_command_name(std::string_view name) {
  std::string_view trimmed = integration::trim_spaces(name);
  if (trimmed.empty()) return PlatformError{std::string(kEmptyNameMessage)};
  for (char c : trimmed) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return PlatformError{std::string(kBadNameMessage)};
  }
  return std::string(trimmed);
}

}  // namespace kiv::desktop
