// The effects stage: colour, rounded corners, text watermark, image watermark, in that order.
#include "kiv/effects.hpp"

#include <utility>

#include "kiv/color.hpp"

namespace kiv {

PResult<Image> apply_effects(Image image, const Effects& effects) {
  // With no effect requested the image comes back untouched, in whatever layout it arrived;
  // otherwise every step below draws into the one image `work`.
  if (!has_effects(effects)) return image;
  const ColorAdjust& c = effects.color;
  const bool color = c.brightness != 0 || c.contrast != 0 || c.saturation != 0 || c.sharpen != 0;
  Image work;
  if (color) {
    auto adjusted = apply_color_adjust(std::move(image), c);
    if (!adjusted) return adjusted;
    work = std::move(adjusted).value();
  } else if (image.layout == PixelLayout::rgba8) {
    work = std::move(image);
  } else {
    auto converted = to_rgba8(image);
    if (!converted) return std::move(converted).error();
    work = std::move(converted).value();
  }

  if (effects.round_radius) apply_round_corners(work, *effects.round_radius);
  if (effects.text_watermark) {
    // Only the tiled form returns a status, failing when its canvas would pass the effects buffer
    // cap; the single line draws or draws nothing.
    if (effects.text_watermark->tile) {
      Status drawn = draw_tiled_text_watermark(work, *effects.text_watermark);
      if (!drawn) return std::move(drawn).error();
    } else {
      draw_text_watermark(work, *effects.text_watermark);
    }
  }
  if (effects.image_watermark) {
    Status drawn = overlay_image_watermark(work, *effects.image_watermark);
    if (!drawn) return std::move(drawn).error();
  }
  return work;
}

}  // namespace kiv
