// PNG: our own chunk writer on libdeflate (a one-shot compressor two to three times faster than
// zlib at the same levels), with adaptive row filtering.
#include <iterator>
#include <memory>
#include <string>

#include <libdeflate.h>

#include "encode/encode_common.hpp"
#include "encode/png_format.hpp"
#include "encode/png_writer.hpp"
#include "kiv/encode.hpp"

namespace kiv {

namespace encode::detail {

// Any setting other than fast or standard, best included, maps to level 9. write_png passes the
// result to compressor_for, which accepts only levels 1 to 12.
int deflate_level(PngCompression compression) {
  switch (compression) {
    case PngCompression::fast:
      return 1;
    case PngCompression::standard:
      return 6;
    default:
      return 9;
  }
}

PResult<std::vector<uint8_t>> write_png(const PngRaster& raster, int level) {
  // Both sides must lie in 1 to 2^31 - 1, the range an IHDR field may hold. The message states
  // only the lower bound.
  if (raster.width < 1 || raster.height < 1 || raster.width > 0x7fffffffu ||
      raster.height > 0x7fffffffu) {
    return PipelineError::codec("Invalid image size (" + std::to_string(raster.width) + " x " +
                                std::to_string(raster.height) +
                                ") to encode as PNG: width and height must be >= 1");
  }
  // Example: width 100 RGBA gives row_bytes 400 and stride 401, one filter-type byte per row.
  // Height 50 then gives filtered_size 20050.
  const size_t row_bytes = size_t{raster.width} * raster.bytes_per_pixel;
  const size_t stride = row_bytes + 1;
  const size_t filtered_size = stride * raster.height;

  // Filtered rows, each behind its filter-type byte: the deflate input.
  std::unique_ptr<uint8_t[]> filtered(new uint8_t[filtered_size]);
  // Raw rows alternate between the two halves by the parity of y. The row written last, which
  // `prev` still points at, therefore survives while the next row fills the other half.
  std::vector<uint8_t> scratch(row_bytes * 2);
  uint8_t* raw_rows[2] = {scratch.data(), scratch.data() + row_bytes};
  // PNG filters treat the row above the first as all zeros.
  std::vector<uint8_t> zeros(row_bytes, 0);
  const uint8_t* prev = zeros.data();
  for (uint32_t y = 0; y < raster.height; ++y) {
    const uint8_t* cur = raster.row(y, raw_rows[y & 1]);
    uint8_t* out = filtered.get() + stride * y;
    // The filter is picked per row by the smallest sum of residual magnitudes, so rows of one
    // image may use different types.
    const unsigned type = png::choose_min_sum(cur, prev, row_bytes, raster.bytes_per_pixel);
    out[0] = static_cast<uint8_t>(type);
    png::apply_filter(type, cur, prev, row_bytes, raster.bytes_per_pixel, out + 1);
    // `prev` takes the raw row, not the filtered one, because every filter predicts from
    // unfiltered bytes.
    prev = cur;
  }

  // The compressor is cached per thread and must not be freed here. It is null for a level outside
  // 1..12 or when allocation fails.
  libdeflate_compressor* compressor = png::compressor_for(level);
  if (compressor == nullptr) return PipelineError::codec("unable to allocate the PNG compressor");
  const size_t bound = libdeflate_zlib_compress_bound(compressor, filtered_size);

  std::unique_ptr<uint8_t[]> stream(new uint8_t[bound]);
  const size_t n =
      libdeflate_zlib_compress(compressor, filtered.get(), filtered_size, stream.get(), bound);
  // The filtered rows are released before the output vector is built, so both buffers are never
  // held together with it.
  filtered.reset();
  // libdeflate returns 0 when the compressed data does not fit the output buffer.
  if (n == 0) return PipelineError::codec("PNG compression failed");

  std::vector<uint8_t> out;
  // The reserve is the exact file size: signature, 25 bytes of IHDR (length, type, 13 data bytes,
  // CRC), the IDAT chunk overhead and data, then 12 bytes of IEND.
  out.reserve(sizeof png::kSignature + 25 + png::idat_overhead(n) + n + 12);
  out.assign(std::begin(png::kSignature), std::end(png::kSignature));
  png::append_ihdr(out, raster.width, raster.height, raster.bit_depth, raster.color_type);
  png::append_idat(out, {stream.get(), n});
  png::append_iend(out);
  return out;
}

}  // namespace encode::detail

// Always writes 8-bit RGB or RGBA, chosen by whether the layout has alpha. Any other layout is
// converted first, and the result goes through write_png at the level of the compression setting.
PResult<std::vector<uint8_t>> encode_png(const Image& image, PngCompression compression) {
  using namespace encode::detail;
  if (!pixels_complete(image)) return incomplete_pixels("PNG");
  return guard_allocation("PNG", [&]() -> PResult<std::vector<uint8_t>> {
    const bool alpha = has_alpha(image.layout);
    const PixelLayout target = alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
    const Image* source = &image;
    Image converted;
    // An empty image skips conversion, and write_png then reports the size error.
    if (image.layout != target && image.width > 0 && image.height > 0) {
      auto made = alpha ? to_rgba8(image) : to_rgb8(image);
      if (!made) return made.error();
      converted = std::move(made).value();
      source = &converted;
    }
    PngRaster raster;
    raster.width = image.width;
    raster.height = image.height;
    raster.bit_depth = 8;
    raster.color_type = alpha ? 6 : 2;
    raster.bytes_per_pixel = alpha ? 4 : 3;
    // `source` points either at the caller's image or at `converted`, which lives until write_png
    // returns. The scratch buffer is never used.
    raster.row = [source](uint32_t y, uint8_t*) { return source->row(y); };
    return write_png(raster, deflate_level(compression));
  });
}

// Keeps the image's own channel count and sample depth, 8 or 16 bits, rather than converting, and
// always compresses at the fast level.
PResult<std::vector<uint8_t>> encode_png_own_layout(const Image& image) {
  using namespace encode::detail;
  if (!pixels_complete(image)) return incomplete_pixels("PNG");
  if (!png_holds_layout(image.layout)) {
    return PipelineError::codec("PNG cannot hold 32-bit float samples");
  }
  return guard_allocation("PNG", [&]() -> PResult<std::vector<uint8_t>> {
    PngRaster raster;
    raster.width = image.width;
    raster.height = image.height;
    const unsigned channels = channel_count(image.layout);
    const bool wide = bytes_per_sample(image.layout) == 2;
    raster.bit_depth = wide ? 16 : 8;
    // Channel count to PNG colour type: 1 gives grey 0, 2 gives grey+alpha 4, 3 gives RGB 2, and 4
    // gives RGBA 6.
    raster.color_type = channels == 1 ? 0 : channels == 2 ? 4 : channels == 3 ? 2 : 6;
    raster.bytes_per_pixel = bytes_per_pixel(image.layout);
    if (wide) {
      // PNG stores 16-bit samples big-endian.
      const size_t samples = size_t{image.width} * channels;
      // Each 16-bit sample is split high byte first into the scratch row. Example: 0x1234 becomes
      // 0x12 then 0x34.
      raster.row = [&image, samples](uint32_t y, uint8_t* buf) -> const uint8_t* {
        const auto* src = reinterpret_cast<const uint16_t*>(image.row(y));
        for (size_t i = 0; i < samples; ++i) {
          buf[2 * i] = static_cast<uint8_t>(src[i] >> 8);
          buf[2 * i + 1] = static_cast<uint8_t>(src[i]);
        }
        return buf;
      };
    } else {
      raster.row = [&image](uint32_t y, uint8_t*) { return image.row(y); };
    }
    return write_png(raster, deflate_level(PngCompression::fast));
  });
}

}  // namespace kiv
