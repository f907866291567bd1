// Folder scan and batch output naming with collision handling.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kiv/options.hpp"

namespace kiv {

// Whether the path's extension is jpg, jpeg, png, webp, bmp, gif, tif or tiff (any ASCII case).
bool is_supported_image(const std::string& path);

// The supported images under root (its direct entries, or the whole tree when recursive), in
// walk order. Never fails: unreadable entries are skipped and links below the root not followed.
std::vector<std::string> scan_image_files(const std::string& root, bool recursive);

// Where item `index` of the batch is written. Nothing when append-number finds no free name
// (the candidate and all 9999 numbered names exist).
std::optional<std::string> build_output_path(const std::string& input, const std::string& root,
                                             const BatchInput& batch, uint32_t index);

}  // namespace kiv
