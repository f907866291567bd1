// Decoding image files by extension, EXIF orientation, rotation and header-only sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// The decode limit: width x height x bytes per pixel of the decoded layout may be at most this.
inline constexpr uint64_t kDecodeLimitBytes = 512ull * 1024 * 1024;

// Decodes the file by its extension (ASCII case ignored, content never sniffed) into the
// decoder's own layout, without applying any orientation. Every failure is an ImageCodec error.
PResult<Image> decode_image(const std::string& path);

// Decodes, then, when auto_orient is true, turns the image upright by its EXIF Orientation
// (an unreadable or absent EXIF block leaves the image as decoded).
PResult<Image> load_image_oriented(const std::string& path, bool auto_orient);

// The EXIF Orientation value (1..8) of the file, or nothing.
std::optional<uint16_t> read_exif_orientation(const std::string& path);

// Rotates or flips; takes the image over and returns the result. Never fails (the memory of the
// result is the input's own size).
Image rotate_image(Image image, Rotation rotation);

// Applies the transform of an EXIF Orientation value (1 and unknown values change nothing).
Image apply_orientation(Image image, uint16_t orientation);

// Width and height from the file's header, chosen by extension, without decoding pixels.
std::optional<std::pair<uint32_t, uint32_t>> read_image_size(const std::string& path);

}  // namespace kiv
