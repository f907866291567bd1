// The file manager revealer of a Linux desktop (private to the platform layer).
#pragma once

#include <memory>

#include "kiv/desktop/platform.hpp"

namespace kiv::desktop::platform {

// Asks the file manager over D-Bus (org.freedesktop.FileManager1) to show the item selected in
// its folder, or the folder; when no file manager answers, opens the folder (never the file
// itself, which could run it) with the desktop's default handler.
std::shared_ptr<FileRevealer> make_file_manager_revealer();

}  // namespace kiv::desktop::platform
