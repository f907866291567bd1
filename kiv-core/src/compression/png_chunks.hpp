// The PNG chunk walk of the optimiser: the header and the ancillary chunks that describe how the
// pixels are to be shown. The pixels themselves are decoded by the PNG decoder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "decode/png_rgba.hpp"
#include "kiv/error.hpp"

namespace kiv::compression::detail {

using decode::detail::decode_png_rgba;
using decode::detail::kMaxRgbaBytes;
using decode::detail::RgbaPixels;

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

// Walks the chunks: signature, IHDR first, lengths and CRCs checked, IEND last. Errors are
// codec errors with a short reason.
PResult<PngLayout> scan_png_chunks(std::span<const uint8_t> png);

}  // namespace kiv::compression::detail
