// Text helpers of the OS-integration commands (private).
#pragma once

#include <string>
#include <string_view>

#include "kiv/utf8.hpp"

namespace kiv::desktop::integration {

bool is_unicode_space(char32_t c);
// Removes Unicode white space from both ends.
std::string_view trim_spaces(std::string_view text);
using kiv::ascii_iequal;
using kiv::lossy_utf8;

}  // namespace kiv::desktop::integration
