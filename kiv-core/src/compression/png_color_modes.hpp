// The building blocks of the PNG optimiser: a colour mode (colour type, bit depth, palette,
// transparent key), packing straight RGBA into that mode's scanlines, row filtering, deflate
// through libdeflate and the chunk writer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compression/png_chunks.hpp"

namespace kiv::compression::detail {

// Working buffers of the optimiser are filled right after they grow, so growing them leaves
// the bytes uninitialised instead of zeroing tens of megabytes first.
template <class T>
struct UninitialisedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UninitialisedAllocator<U>;
  };
  UninitialisedAllocator() = default;
  template <class U>
  UninitialisedAllocator(const UninitialisedAllocator<U>&) noexcept {}  // NOLINT: rebinding
  template <class U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using Bytes = std::vector<uint8_t, UninitialisedAllocator<uint8_t>>;

struct ColorMode {
  uint8_t color_type = 6;  // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
  uint8_t bit_depth = 8;   // 1, 2, 4, 8 or 16 as the colour type allows
  // Palette entries as R, G, B, A (colour type 3); entries with alpha below 255 come first, so
  // the tRNS chunk stops at the last of them.
  std::vector<std::array<uint8_t, 4>> palette;
  // The one colour shown fully transparent (colour types 0 and 2), as the file stores it:
  // grey in [0], or R, G, B, at the mode's bit depth.
  std::optional<std::array<uint16_t, 3>> transparent_key;

  unsigned channels() const;
  unsigned bits_per_pixel() const { return channels() * bit_depth; }
  // The byte distance the filters look back over: at least one byte.
  size_t filter_bytes_per_pixel() const { return bits_per_pixel() < 8 ? 1 : bits_per_pixel() / 8; }
  size_t row_bytes(uint32_t width) const { return (size_t{width} * bits_per_pixel() + 7) / 8; }
};

// Rows of the image in the mode, without filter bytes, row_bytes(width) apart. The pixels must
// fit the mode (every colour in the palette, grey where the mode is grey, and so on): the
// optimiser's analysis guarantees that.
Bytes pack_rows(const RgbaPixels& pixels, const ColorMode& mode);

enum class FilterStrategy : uint8_t {
  none,
  sub,
  up,
  average,
  paeth,    // one filter type for every row
  min_sum,  // per row, the smallest sum of absolute signed residuals
  entropy,  // per row, the smallest byte-histogram entropy
};
// The strategies the optimiser tries (average alone never won on photos or screenshots).
inline constexpr FilterStrategy kTrialStrategies[] = {
    FilterStrategy::none,  FilterStrategy::sub,     FilterStrategy::up,
    FilterStrategy::paeth, FilterStrategy::min_sum, FilterStrategy::entropy};

// The filtered scanlines: a filter-type byte, then the row's residuals, for every row.
Bytes filter_rows(std::span<const uint8_t> packed, uint32_t height, size_t row_bytes,
                  size_t bytes_per_pixel, FilterStrategy strategy);
// The same for rows first..last-1 only (row first is filtered against row first-1), appended
// to out.
void filter_row_range(std::span<const uint8_t> packed, uint32_t first, uint32_t last,
                      size_t row_bytes, size_t bytes_per_pixel, FilterStrategy strategy,
                      Bytes& out);

// How a zlib stream is made: libdeflate's matching, or zlib's Huffman-only coding, which
// wins on noisy data where short matches cost more than they save.
enum class Deflater : uint8_t { libdeflate, huffman_only };

// A zlib stream of the data (level: libdeflate's 1..12, unused by the zlib strategies);
// nothing when memory runs out.
std::optional<Bytes> zlib_compress(std::span<const uint8_t> data, int level,
                                   Deflater deflater = Deflater::libdeflate);

// The whole file: signature, IHDR, the kept chunks, PLTE and tRNS as the mode needs, the
// stream in IDAT chunks, IEND.
std::vector<uint8_t> assemble_png(uint32_t width, uint32_t height, const ColorMode& mode,
                                  const std::vector<RawChunk>& kept,
                                  std::span<const uint8_t> zlib_stream);

}  // namespace kiv::compression::detail
