// The stages of the colour pass: the per-call parameters, the pixel pass over a row and the
// sharpen pass (private to the library).
#pragma once

#include <cstddef>
#include <cstdint>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv::color::detail {

// The per-call parameters of the pixel pass, derived once from a ColorAdjust (f32 throughout).
struct ColorParams {
  bool brightness = false;  // each step runs only when its own value is non-zero
  bool contrast = false;
  bool saturation = false;
  float offset = 0.0f;  // clamp(brightness, -100, 100) * 2.55
  float factor = 1.0f;  // contrast factor, 0.4385275 .. 2.2677271
  float sat = 1.0f;     // clamp(saturation, -100, 100) / 100 + 1
};
ColorParams color_params(const ColorAdjust& adjust);

// min(sharpen, 100) / 100.
float sharpen_amount(uint32_t sharpen);

// Rewrites `pixels` RGBA8 pixels (one row) in place with the pixel pass.
void color_adjust_rows(uint8_t* row, size_t pixels, const ColorParams& params);

// One output row (width x 4 bytes) of the sharpen pass over an RGBA8 source at least 3 x 3.
void sharpen_row(const Image& source, uint32_t y, float amount, uint8_t* out);

// The whole sharpen pass: a new RGBA8 image computed row by row in parallel from the unchanged
// source; allocation_error when the new image cannot be had.
PResult<Image> sharpen_rows_parallel(const Image& source, float amount);

}  // namespace kiv::color::detail
