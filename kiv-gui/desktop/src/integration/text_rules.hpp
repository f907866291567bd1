// Text helpers of the OS-integration commands (private).
#pragma once

#include <string>
#include <string_view>

namespace kiv::desktop::detail {

bool is_unicode_space(char32_t c);
// Removes Unicode white space from both ends.
std::string_view trim_spaces(std::string_view text);
// Bytes as UTF-8 text, each invalid byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace kiv::desktop::detail
