// The PNG chunk writer behind the PNG encoders: rows in PNG sample order in, a file out.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kiv/encode.hpp"
#include "kiv/error.hpp"

namespace kiv::encode::detail {

struct PngRaster {
  uint32_t width = 0;
  uint32_t height = 0;
  uint8_t bit_depth = 8;   // 8 or 16
  uint8_t color_type = 2;  // 0 grey, 2 RGB, 4 grey+alpha, 6 RGBA
  unsigned bytes_per_pixel = 3;
  // Row y in PNG byte order: a pointer into the image, or into `scratch` (width x
  // bytes_per_pixel bytes, valid until the next call but one) after filling it.
  std::function<const uint8_t*(uint32_t y, uint8_t* scratch)> row;
};

// The deflate level of a compression setting: fast 1, standard 6, best 9.
int deflate_level(PngCompression compression);

// Signature, IHDR, IDAT (one zlib stream, adaptively filtered rows), IEND.
PResult<std::vector<uint8_t>> write_png(const PngRaster& raster, int level);

}  // namespace kiv::encode::detail
