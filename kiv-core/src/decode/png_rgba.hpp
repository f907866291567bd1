// PNG files from memory as straight RGBA at their own depth, for the PNG optimiser, which
// compares every pixel of its result with the input's.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "kiv/error.hpp"

namespace kiv::decode::detail {

// Every pixel as four samples R, G, B, A: one byte each at depth 8, two big-endian bytes each
// at depth 16 (the PNG byte order, so rows can be copied into a PNG as they are).
struct RgbaPixels {
  uint32_t width = 0;
  uint32_t height = 0;
  unsigned depth = 8;  // 8 or 16
  std::vector<uint8_t> samples;

  size_t bytes_per_pixel() const { return depth == 16 ? 8 : 4; }
  size_t row_bytes() const { return size_t{width} * bytes_per_pixel(); }
};

// The largest decoded image the optimiser takes on, in bytes of RgbaPixels::samples.
inline constexpr uint64_t kMaxRgbaBytes = 512ull * 1024 * 1024;

// Decodes every pixel with libpng (palette, tRNS, grey and low depths expanded; interlaced files
// de-interlaced), keeping 16-bit samples. Fails on a damaged file or one above max_bytes.
PResult<RgbaPixels> decode_png_rgba(std::span<const uint8_t> png,
                                    uint64_t max_bytes = kMaxRgbaBytes);

}  // namespace kiv::decode::detail
