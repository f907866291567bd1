// Output files: creating their folders and replacing their contents whole through a temporary
// file and a rename. The one writer of whole files for the library and the desktop side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/error.hpp"

namespace kiv {

// Creates the output's parent folder with every missing ancestor (nothing to do for a bare
// file name); Io carrying the parent folder's path when that fails. A path holding a NUL byte
// is refused at once (Io carrying the path, "Invalid argument").
Status create_output_folder(const std::string& output_path);

// Writes bytes to the path through a temporary file in the same folder and a rename, creating
// missing parent folders. On any failure the temporary file is removed and a file that stood
// at the path is left as it was. Io errors carry the folder's or the output's path, and the
// system's error text (or the refusal of a path that is not a regular file) as the message.
// An existing file keeps its permissions and is flushed to the disk before the rename; a new
// file gets the default permissions (0666 less the umask). Given `permissions`, the file gets
// exactly those bits instead, new or replaced (a copied program keeps its execute bits).
Status write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                             std::optional<uint32_t> permissions = std::nullopt);
// The same for text (its bytes as they are).
Status write_text_file_atomically(const std::string& path, std::string_view text);

}  // namespace kiv
