// Brightness, contrast and saturation as one pixel pass, then the 3 x 3 sharpen pass.
#include "kiv/color.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/parallel_rows.hpp"
#include "color/color_pass.hpp"

namespace kiv {

namespace color::detail {

namespace {

// A float result becomes a byte by clamping to 0..255 and truncating toward zero.
inline uint8_t to_byte(float v) {
  // The negated test also sends NaN to 0; to_byte(254.9) gives 254 and to_byte(-3) gives 0.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

// The flags decide at compile time which steps exist. Each step works on the unclamped float
// result of the one before, and clamping happens only when the bytes are stored.
template <bool Brightness, bool Contrast, bool Saturation>
void adjust_row(uint8_t* p, size_t pixels, const ColorParams& k) {
  // p moves four bytes per pixel, and p[3], the alpha byte, is never read or written.
  for (size_t i = 0; i < pixels; ++i, p += 4) {
    float r = p[0];
    float g = p[1];
    float b = p[2];
    if constexpr (Brightness) {
      r = r + k.offset;
      g = g + k.offset;
      b = b + k.offset;
    }
    if constexpr (Contrast) {
      r = (r - 128.0f) * k.factor + 128.0f;
      g = (g - 128.0f) * k.factor + 128.0f;
      b = (b - 128.0f) * k.factor + 128.0f;
    }
    if constexpr (Saturation) {
      // The luma is taken from the values already brightened and contrasted, which may lie outside
      // 0..255.
      const float luma = (r * 0.2126f + g * 0.7152f) + b * 0.0722f;
      r = (r - luma) * k.sat + luma;
      g = (g - luma) * k.sat + luma;
      b = (b - luma) * k.sat + luma;
    }
    p[0] = to_byte(r);
    p[1] = to_byte(g);
    p[2] = to_byte(b);
  }
}

using RowFn = void (*)(uint8_t*, size_t, const ColorParams&);

RowFn pick_row_fn(const ColorParams& k) {
  static constexpr RowFn table[8] = {
      adjust_row<false, false, false>, adjust_row<false, false, true>,
      adjust_row<false, true, false>,  adjust_row<false, true, true>,
      adjust_row<true, false, false>,  adjust_row<true, false, true>,
      adjust_row<true, true, false>,   adjust_row<true, true, true>,
  };
  // The index has bit 2 for brightness, bit 1 for contrast and bit 0 for saturation. With
  // brightness and saturation on, it is 4 | 1 = 5, which is adjust_row<true, false, true>, so the
  // table order must follow this bit order.
  return table[(k.brightness ? 4 : 0) | (k.contrast ? 2 : 0) | (k.saturation ? 1 : 0)];
}

// Runs body(y) for every row on the pool, one row at least per chunk.
template <class Body>
void for_each_row(uint32_t height, const Body& body) {
  // Different rows may run at the same time, so body must touch only its own row y.
  base::detail::parallel_rows(height, true, 1, [&](uint32_t begin, uint32_t end) {
    for (uint32_t y = begin; y != end; ++y) body(y);
  });
}

}  // namespace

ColorParams color_params(const ColorAdjust& adjust) {
  ColorParams k;
  // The flags test the unclamped values, so out-of-range input still switches its step on:
  // brightness 250 is clamped to 100 and gives an offset of 255.
  k.brightness = adjust.brightness != 0;
  k.contrast = adjust.contrast != 0;
  k.saturation = adjust.saturation != 0;
  const float b = static_cast<float>(std::clamp(adjust.brightness, -100, 100));
  k.offset = b * 2.55f;
  const float c = static_cast<float>(std::clamp(adjust.contrast, -100, 100));
  // factor = 259(c + 255) / (255(259 - c)). c = 0 gives 1, c = 100 gives 91945 / 40545 ≈ 2.2677,
  // and c = -100 gives 40145 / 91545 ≈ 0.4385. The clamp keeps the denominator positive.
  const float numerator = (c + 255.0f) * 259.0f;
  const float denominator = (259.0f - c) * 255.0f;
  k.factor = numerator / denominator;
  const float s = static_cast<float>(std::clamp(adjust.saturation, -100, 100));
  // -100 gives 0, which makes every channel equal to luma (grey), and 100 gives 2.
  k.sat = s / 100.0f + 1.0f;
  return k;
}

float sharpen_amount(uint32_t sharpen) {
  // sharpen 150 becomes 1.0 and 25 becomes 0.25.
  return static_cast<float>(std::min<uint32_t>(sharpen, 100)) / 100.0f;
}

void color_adjust_rows(uint8_t* row, size_t pixels, const ColorParams& params) {
  pick_row_fn(params)(row, pixels, params);
}

void sharpen_row(const Image& source, uint32_t y, float amount, uint8_t* out) {
  const uint32_t w = source.width;
  const uint8_t* mid = source.row(y);
  const size_t row_bytes = source.row_bytes();
  // The first and last rows, and rows of images narrower than 3, have no full 3 x 3 neighbourhood
  // and are copied unchanged.
  if (y == 0 || y + 1 >= source.height || w < 3) {
    std::memcpy(out, mid, row_bytes);
    return;
  }
  const uint8_t* up = source.row(y - 1);
  const uint8_t* down = source.row(y + 1);
  std::memcpy(out, mid, 4);
  std::memcpy(out + size_t{w - 1} * 4, mid + size_t{w - 1} * 4, 4);
  // Column sums of the three rows, slid along the row: the 3 x 3 sum is three of them.
  auto column = [&](size_t at) { return uint32_t{up[at]} + mid[at] + down[at]; };
  // For each channel, left and centre hold the column sums at x - 1 and x. They are seeded with
  // columns 0 and 1.
  uint32_t left[3], centre[3];
  for (size_t c = 0; c < 3; ++c) {
    left[c] = column(c);
    centre[c] = column(4 + c);
  }
  for (uint32_t x = 1; x + 1 < w; ++x) {
    const size_t at = size_t{x} * 4;
    for (size_t c = 0; c < 3; ++c) {
      const uint32_t right = column(at + 4 + c);
      // The mean is truncated, and sums reach at most 9 * 255 = 2295. With p = 200, mean 180 and
      // amount 0.5, the output is 210.
      const uint32_t mean = (left[c] + centre[c] + right) / 9;
      const float p = mid[at + c];
      out[at + c] = to_byte((p - static_cast<float>(mean)) * amount + p);
      left[c] = centre[c];
      centre[c] = right;
    }
    out[at + 3] = mid[at + 3];
  }
}

PResult<Image> sharpen_rows_parallel(const Image& source, float amount) {
  // The output is a separate image because each row reads its neighbours from the source; working
  // in place would read rows that are already sharpened.
  auto made = Image::create(source.width, source.height, PixelLayout::rgba8);
  if (!made) return allocation_error(source.width, source.height);
  Image out = std::move(*made);
  // Every row reads only the unchanged source and writes only its own output row.
  for_each_row(source.height, [&](uint32_t y) { sharpen_row(source, y, amount, out.row(y)); });
  return out;
}

}  // namespace color::detail

PResult<Image> apply_color_adjust(Image image, const ColorAdjust& adjust) {
  using namespace color::detail;
  Image work;
  if (image.layout == PixelLayout::rgba8) {
    work = std::move(image);
  } else {
    auto converted = to_rgba8(image);
    if (!converted) return std::move(converted).error();
    work = std::move(converted).value();
  }
  // When every value is zero, the image is returned after at most the conversion to RGBA8.
  if (adjust.brightness == 0 && adjust.contrast == 0 && adjust.saturation == 0 &&
      adjust.sharpen == 0) {
    return work;
  }
  const ColorParams params = color_params(adjust);
  // The pixel pass changes work in place before sharpening, so the sharpen pass sees the adjusted
  // pixels.
  if (params.brightness || params.contrast || params.saturation) {
    const RowFn fn = pick_row_fn(params);
    for_each_row(work.height, [&](uint32_t y) { fn(work.row(y), work.width, params); });
  }
  if (adjust.sharpen != 0 && work.width >= 3 && work.height >= 3) {
    auto sharpened = sharpen_rows_parallel(work, sharpen_amount(adjust.sharpen));
    // If the allocation fails, the error is returned and the adjusted pixels are dropped.
    if (!sharpened) return sharpened;
    work = std::move(sharpened).value();
  }
  return work;
}

}  // namespace kiv
