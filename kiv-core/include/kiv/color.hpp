// Colour adjustments (brightness, contrast, saturation) and sharpen.
#pragma once

#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// Converts to RGBA8 and applies the adjustments; rows run on the data-parallel pool.
// Callers pass images of at least 1 x 1 pixels. Never fails.
Image apply_color_adjust(Image image, const ColorAdjust& adjust);

}  // namespace kiv
