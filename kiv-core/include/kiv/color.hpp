// Colour adjustments (brightness, contrast, saturation) and sharpen.
#pragma once

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// Converts to RGBA8 and applies the adjustments; rows run on the data-parallel pool, isolated so
// that a pool worker waiting for its rows never takes up another image. Alpha never changes.
// Callers pass images of at least 1 x 1 pixels. Never fails on valid input; fails with
// allocation_error only when the working buffers cannot be had.
PResult<Image> apply_color_adjust(Image image, const ColorAdjust& adjust);

}  // namespace kiv
