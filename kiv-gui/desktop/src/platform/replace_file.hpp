// Replacing a file's whole content safely (private to the desktop libraries).
#pragma once

#include <string>
#include <string_view>

#include "kiv/desktop/platform.hpp"

namespace kiv::desktop::platform::detail {

// Writes text to a temporary file beside path, flushes it to the disk and renames it over path,
// so a failed or interrupted write never leaves a truncated file in place of a good one. The
// folder must exist. Fails with the operating system's error text; the temporary is removed.
PlatformStatus write_file_replacing(const std::string& path, std::string_view text);

}  // namespace kiv::desktop::platform::detail
