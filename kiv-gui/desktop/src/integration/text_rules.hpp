// Text helpers of the OS-integration commands (private).
#pragma once

#include <string>
#include <string_view>

#include "kiv/utf8.hpp"

namespace kiv::desktop::integration {

bool is_unicode_space(char32_t c);
// Removes Unicode white space from both ends.
std::string_view trim_spaces(std::string_view text);
// Bytes as UTF-8 text, each invalid byte replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
using kiv::ascii_iequal;

}  // namespace kiv::desktop::integration
