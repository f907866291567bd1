// The effects stage: colour, rounded corners, text and image watermarks, in their fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// The largest scaled watermark or tiled-text canvas the effects may allocate; a larger one fails
// the run instead of exhausting memory.
inline constexpr uint64_t kEffectsBufferCapBytes = 1ull << 30;

// Applies every effect that is set, in order: colour, corners, text watermark, image watermark.
// With no effect set the result is a copy of the input in its own layout, otherwise RGBA8.
// Fails only through the image watermark or an oversized tiled-text canvas.
PResult<Image> apply_effects(Image image, const Effects& effects);

// Rounded corners on an RGBA8 image, in place; the radius is limited to half the shorter side.
void apply_round_corners(Image& image, uint32_t radius);

// Loads, scales and blends the image watermark into an RGBA8 image, in place. The file is opened
// only when it is a regular file; anything else fails like a missing file.
Status overlay_image_watermark(Image& image, const ImageWatermark& watermark);

// The nine-anchor placement of a bw x bh box with padding inside a W x H image, in 32-bit signed
// wrapping arithmetic (a box wider than the image gives a negative origin).
std::pair<int32_t, int32_t> watermark_origin(WatermarkPosition position, uint32_t width,
                                             uint32_t height, uint32_t box_width,
                                             uint32_t box_height, uint32_t padding);

// Text watermarks on an RGBA8 image, in place, in Roboto Bold; a character it lacks (Hangul,
// kana, Hanja) is drawn from an embedded fallback face on the same em and baseline. A main font
// that cannot be parsed leaves the image undrawn and reports nothing (a fallback that cannot
// leaves its characters as the main font's glyph 0). The anchored mode never fails; the tiled
// mode fails only when its canvas would exceed kEffectsBufferCapBytes.
void draw_text_watermark(Image& image, const TextWatermark& watermark);
Status draw_tiled_text_watermark(Image& image, const TextWatermark& watermark);

// The font compiled into the library (Roboto Bold, TrueType).
std::span<const unsigned char> embedded_font();

}  // namespace kiv
