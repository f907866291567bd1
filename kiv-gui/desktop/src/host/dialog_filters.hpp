// File-name patterns of the open and save dialogs' extension filters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv::desktop::host {

// "*.[jJ][pP][gG]" for "jpg": matches the extension in either letter case. Extensions are
// ASCII letters and digits; anything else (glob syntax included) gives nothing.
std::optional<std::string> extension_glob(std::string_view ext);

}  // namespace kiv::desktop::host
