// Colour reduction for GIF: a palette of at most 256 colours and an index per pixel.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "kiv/image.hpp"

namespace kiv::encode::detail {

struct IndexedImage {
  std::vector<std::array<uint8_t, 3>> palette;  // 1..256 entries
  std::optional<uint8_t> transparent;           // the index of fully transparent pixels
  std::vector<uint8_t> indices;                 // width x height
};

// Alpha below this makes a pixel transparent in a GIF; GIF has no partial transparency.
inline constexpr uint8_t kGifAlphaThreshold = 128;

// RGB8 or RGBA8 only. An image with at most `max_colours` distinct colours (255 when a
// transparent index is needed) keeps them exactly; otherwise a median cut over a 5-bit-per-
// channel histogram picks the palette, each entry the mean of the colours it stands for.
IndexedImage quantize(const Image& image, unsigned max_colors = 256);

}  // namespace kiv::encode::detail
