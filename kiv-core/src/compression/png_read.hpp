// Reading PNG files from memory for the optimiser: the pixels as straight RGBA through libpng,
// and the ancillary chunks that describe how the pixels are to be shown.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kiv/error.hpp"

namespace kiv::png_opt {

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

// One chunk carried over unchanged: its four-letter type and its data.
struct RawChunk {
  std::array<char, 4> type{};
  std::vector<uint8_t> data;
};

// What the chunk walk learns beyond the pixels.
struct PngLayout {
  uint8_t color_type = 0;
  uint8_t bit_depth = 0;
  bool interlaced = false;
  // gAMA, cHRM, sRGB, iCCP, pHYs and eXIf: they change how the image is shown (colour space,
  // aspect, orientation), so they stay. Text, time stamps and private chunks are dropped.
  std::vector<RawChunk> kept;
  bool has_icc_profile = false;
};

// The largest decoded image the optimiser takes on, in bytes of RgbaPixels::samples.
inline constexpr uint64_t kMaxRgbaBytes = 512ull * 1024 * 1024;

// Walks the chunks: signature, IHDR first, lengths and CRCs checked, IEND last. Errors are
// codec errors with a short reason.
PResult<PngLayout> scan_png_chunks(std::span<const uint8_t> png);

// Decodes every pixel with libpng (palette, tRNS, grey and low depths expanded; interlaced files
// de-interlaced), keeping 16-bit samples. Fails on a damaged file or one above max_bytes.
PResult<RgbaPixels> decode_png_rgba(std::span<const uint8_t> png,
                                    uint64_t max_bytes = kMaxRgbaBytes);

}  // namespace kiv::png_opt
