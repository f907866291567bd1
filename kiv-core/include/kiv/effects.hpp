// The effects stage: colour, rounded corners, text and image watermarks, in their fixed order.
#pragma once

#include <cstdint>
#include <utility>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// The largest scaled watermark or tiled-text canvas the effects may allocate.
inline constexpr uint64_t kEffectsBufferCapBytes = 1ull << 30;

// Applies every effect that is set, in order; fails only through the image watermark.
PResult<Image> apply_effects(Image image, const Effects& effects);

// Rounded corners on an RGBA8 image, in place.
void apply_round_corners(Image& image, uint32_t radius);

// Draws the image watermark into an RGBA8 image, in place.
Status overlay_image_watermark(Image& image, const ImageWatermark& watermark);

// The nine-anchor placement of a bw x bh box with padding inside a W x H image.
std::pair<int32_t, int32_t> watermark_origin(WatermarkPosition position, uint32_t width,
                                             uint32_t height, uint32_t box_width,
                                             uint32_t box_height, uint32_t padding);

// Text watermarks on an RGBA8 image, in place; they never fail (an embedded font that cannot be
// parsed leaves the image undrawn).
void draw_text_watermark(Image& image, const TextWatermark& watermark);
void draw_tiled_text_watermark(Image& image, const TextWatermark& watermark);

}  // namespace kiv
