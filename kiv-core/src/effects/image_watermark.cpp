// The image watermark: loaded from its file on every call, scaled against the image's shorter
// side and blended at one of the nine anchors.
#include <algorithm>
#include <cstdint>
#include <string>

#include "blend_math.hpp"
#include "kiv/decode.hpp"
#include "kiv/effects.hpp"
#include "kiv/resize.hpp"

namespace kiv {

namespace {

using effects::detail::clamp_f;
using effects::detail::mix;
using effects::detail::trunc_to_byte;
using effects::detail::trunc_to_u32;

PResult<Image> load_watermark(const std::string& path) {
  // Read as an input image is: a FIFO or a device is refused without waiting on it, a folder
  // fails as one, each with the text an input gets.
  auto decoded = load_image_oriented(path, /*auto_orient=*/false);
  if (!decoded) return wrap_watermark_load_error(decoded.error());
  if (decoded->layout == PixelLayout::rgba8) return std::move(decoded).value();
  auto rgba = to_rgba8(*decoded);
  if (!rgba) return wrap_watermark_load_error(rgba.error());
  return rgba;
}

// max(v, 1) where NaN also gives 1, so the scaled watermark is never smaller than 1 x 1.
float at_least_one(float v) { return v >= 1.0f ? v : 1.0f; }

}  // namespace

Status overlay_image_watermark(Image& image, const ImageWatermark& watermark) {
  auto loaded = load_watermark(watermark.path);
  if (!loaded) return std::move(loaded).error();
  const Image& mark = *loaded;

  const uint32_t width = image.width;
  const uint32_t height = image.height;
  const float shorter = static_cast<float>(std::min(width, height));
  const float th_f = at_least_one(shorter * (clamp_f(watermark.scale_pct, 1.0f, 100.0f) / 100.0f));
  const float aspect = static_cast<float>(mark.width) / static_cast<float>(mark.height);
  const float tw_f = at_least_one(aspect * th_f);
  const uint32_t target_w = trunc_to_u32(tw_f);
  const uint32_t target_h = trunc_to_u32(th_f);
  const auto bytes = image_byte_size(target_w, target_h, PixelLayout::rgba8);
  if (!bytes || *bytes > kEffectsBufferCapBytes) {
    return PipelineError::other("scaled watermark of " + std::to_string(target_w) + " x " +
                                std::to_string(target_h) + " pixels exceeds the " +
                                std::to_string(kEffectsBufferCapBytes >> 20) + " MiB limit");
  }

  ResizeOptions scale;
  scale.mode.kind = ResizeKind::exact;
  scale.mode.width = target_w;
  scale.mode.height = target_h;
  scale.filter = ResizeFilter::lanczos3;
  scale.no_upscale = false;
  auto resized = resize_image(mark, scale);
  if (!resized) return std::move(resized).error();
  Image scaled = std::move(resized).value();
  if (scaled.layout != PixelLayout::rgba8) {
    auto rgba = to_rgba8(scaled);
    if (!rgba) return std::move(rgba).error();
    scaled = std::move(rgba).value();
  }

  const auto [ox, oy] = watermark_origin(watermark.position, width, height, scaled.width,
                                         scaled.height, watermark.padding);
  const float opacity = clamp_f(watermark.opacity, 0.0f, 1.0f);
  // Only the watermark pixels that land inside the image are visited.
  const int64_t i_begin = std::max<int64_t>(0, -int64_t{ox});
  const int64_t i_end = std::min<int64_t>(scaled.width, int64_t{width} - ox);
  const int64_t j_begin = std::max<int64_t>(0, -int64_t{oy});
  const int64_t j_end = std::min<int64_t>(scaled.height, int64_t{height} - oy);
  for (int64_t j = j_begin; j < j_end; ++j) {
    const uint8_t* src = scaled.row(static_cast<uint32_t>(j));
    uint8_t* dst = image.row(static_cast<uint32_t>(oy + j));
    for (int64_t i = i_begin; i < i_end; ++i) {
      const uint8_t* s = src + i * 4;
      const uint32_t k = trunc_to_byte(static_cast<float>(s[3]) * opacity);
      if (k == 0) continue;
      uint8_t* d = dst + (ox + i) * 4;
      d[0] = mix(k, s[0], d[0]);
      d[1] = mix(k, s[1], d[1]);
      d[2] = mix(k, s[2], d[2]);
      d[3] = std::max<uint8_t>(d[3], static_cast<uint8_t>(k));
    }
  }
  return {};
}

}  // namespace kiv
