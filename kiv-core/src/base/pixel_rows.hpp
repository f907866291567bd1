// Layout conversion of a run of pixels, the loop under to_rgb8 and to_rgba8 (private to the
// library), for stages that widen an image a few rows at a time instead of copying it whole.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kiv/image.hpp"

namespace kiv::base::detail {

// Converts `pixels` pixels in `layout` at `in` to RGB8 (or RGBA8 when alpha) at `out`, exactly as
// to_rgb8 and to_rgba8 convert them.
void widen_pixels(const uint8_t* in, PixelLayout layout, size_t pixels, bool alpha, uint8_t* out);

}  // namespace kiv::base::detail
