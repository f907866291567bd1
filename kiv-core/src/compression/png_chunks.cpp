// The PNG chunk walk: the header, the ancillary chunks the optimiser keeps, checked lengths and
// CRCs.
#include "compression/png_chunks.hpp"

#include <cstring>

#include "base/byte_order.hpp"
#include "encode/png_format.hpp"

namespace kiv::compression::detail {

namespace {

using base::detail::be32;

// All four type bytes are compared exactly, so letter case counts.
bool is_kept_type(const char* t) {
  static constexpr const char* kKept[] = {"gAMA", "cHRM", "sRGB", "iCCP", "pHYs", "eXIf"};
  for (const char* k : kKept) {
    if (std::memcmp(t, k, 4) == 0) return true;
  }
  return false;
}

}  // namespace

PResult<PngLayout> scan_png_chunks(std::span<const uint8_t> png) {
  if (png.size() < 8 || std::memcmp(png.data(), encode::detail::png::kSignature, 8) != 0) {
    return PipelineError::codec("not a PNG file");
  }
  PngLayout layout;
  size_t pos = 8;
  bool first = true;
  bool seen_iend = false;
  while (!seen_iend) {
    // 12 is the length, type and CRC fields. pos never passes png.size(), because it only advances
    // past a length already checked, so this subtraction cannot wrap.
    if (png.size() - pos < 12) return PipelineError::codec("truncated PNG chunk");
    const uint32_t length = be32(png.data() + pos);
    // Written as subtraction to avoid overflowing pos + 12 + length. With size 100, pos 8 and
    // length 81, 80 < 81 means the chunk is truncated.
    if (length > encode::detail::png::kMaxChunkData || png.size() - pos - 12 < length) {
      return PipelineError::codec("truncated PNG chunk");
    }
    const uint8_t* type = png.data() + pos + 4;
    const uint8_t* data = type + 4;
#ifndef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // A fuzzer cannot compute checksums: its inputs may pass with any.
    const uint32_t stored_crc = be32(data + length);
    // A mismatch rejects the whole file, kept chunks included.
    if (encode::detail::png::chunk_crc(type, length) != stored_crc) {
      return PipelineError::codec("PNG chunk CRC mismatch");
    }
#endif
    const char* t = reinterpret_cast<const char*>(type);
    if (first) {
      // Under the PNG standard, IHDR data bytes 8, 9 and 12 are the bit depth, colour type and
      // interlace method.
      if (std::memcmp(t, "IHDR", 4) != 0 || length != 13) {
        return PipelineError::codec("PNG does not start with IHDR");
      }
      layout.bit_depth = data[8];
      layout.color_type = data[9];
      layout.interlaced = data[12] != 0;
      first = false;
    } else if (std::memcmp(t, "IEND", 4) == 0) {
      seen_iend = true;
    } else if (is_kept_type(t)) {
      RawChunk chunk;
      std::memcpy(chunk.type.data(), t, 4);
      chunk.data.assign(data, data + length);
      if (std::memcmp(t, "iCCP", 4) == 0) layout.has_icc_profile = true;
      layout.kept.push_back(std::move(chunk));
    }
    pos += size_t{length} + 12;
  }
  return layout;
}

}  // namespace kiv::compression::detail
