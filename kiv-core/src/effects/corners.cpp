// Rounded corners: four quarter circles whose outside turns transparent, with a one-pixel fade.
#include <algorithm>
#include <cstdint>

#include "blend_math.hpp"
#include "kiv/effects.hpp"

namespace kiv {

void apply_round_corners(Image& image, uint32_t radius) {
  const uint32_t w = image.width;
  const uint32_t h = image.height;
  const uint32_t r = std::min({radius, w / 2, h / 2});
  if (r == 0) return;
  // 64-bit: r * r overflows 32 bits from r = 46341 on, and the results agree wherever it does not.
  const int64_t r64 = r;
  const int64_t rr = r64 * r64;
  const float two_r = static_cast<float>(2 * r64);
  struct Corner {
    int64_t x0, y0, cx, cy;
  };
  const int64_t W = w, H = h;
  const Corner corners[4] = {
      {0, 0, r64, r64},
      {W - r64, 0, W - r64 - 1, r64},
      {0, H - r64, r64, H - r64 - 1},
      {W - r64, H - r64, W - r64 - 1, H - r64 - 1},
  };
  for (const Corner& c : corners) {
    for (int64_t y = c.y0; y < c.y0 + r64; ++y) {
      uint8_t* row = image.row(static_cast<uint32_t>(y));
      const int64_t dy = y - c.cy;
      for (int64_t x = c.x0; x < c.x0 + r64; ++x) {
        uint8_t* p = row + x * 4;
        const int64_t dx = x - c.cx;
        const int64_t z = rr - (dx * dx + dy * dy);
        if (z < 0) {
          p[0] = p[1] = p[2] = p[3] = 0;
          continue;
        }
        const float zf = static_cast<float>(z);
        if (zf < two_r) {
          const uint32_t t = effects::detail::trunc_to_byte(zf / two_r * 255.0f);
          p[3] = static_cast<uint8_t>(p[3] * t / 255);
        }
      }
    }
  }
}

}  // namespace kiv
