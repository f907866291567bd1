// PNG: our own chunk writer on libdeflate (a one-shot compressor two to three times faster than
// zlib at the same levels), with adaptive row filtering.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include <libdeflate.h>

#include "encode/encode_common.hpp"
#include "encode/png_writer.hpp"
#include "kiv/encode.hpp"

namespace kiv {

namespace encode_detail {

namespace {

struct CompressorFree {
  void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
};

// One compressor per thread and level: allocating one costs more than compressing a thumbnail.
libdeflate_compressor* compressor_for(int level) {
  thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> cache[13];
  auto& slot = cache[level];
  if (!slot) slot.reset(libdeflate_alloc_compressor(level));
  return slot.get();
}

inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = std::abs(p - int{a});
  const int pb = std::abs(p - int{b});
  const int pc = std::abs(p - int{c});
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

inline uint32_t magnitude(uint8_t v) {
  return static_cast<uint32_t>(std::abs(static_cast<int>(static_cast<int8_t>(v))));
}

// Chooses the filter type for one row: the one whose filtered bytes, read as signed values,
// have the smallest sum of magnitudes. `prev` is the previous raw row, or zeros for the first.
// Only the sums are computed here; the chosen filter is applied afterwards.
template <unsigned Bpp>
unsigned choose_filter(const uint8_t* cur, const uint8_t* prev, size_t n) {
  uint64_t sum[5] = {0, 0, 0, 0, 0};
  const size_t head = std::min<size_t>(Bpp, n);
  for (size_t i = 0; i < head; ++i) {
    sum[0] += magnitude(cur[i]);
    sum[1] += magnitude(cur[i]);
    sum[2] += magnitude(static_cast<uint8_t>(cur[i] - prev[i]));
    sum[3] += magnitude(static_cast<uint8_t>(cur[i] - (prev[i] >> 1)));
    sum[4] += magnitude(static_cast<uint8_t>(cur[i] - prev[i]));
  }
  // Blocks of at most 2^16 bytes keep the 32-bit partial sums from overflowing.
  for (size_t block = head; block < n;) {
    const size_t stop = std::min(n, block + 65536);
    uint32_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    for (size_t i = block; i < stop; ++i) {
      const uint8_t a = cur[i - Bpp], b = prev[i], c = prev[i - Bpp], x = cur[i];
      s0 += magnitude(x);
      s1 += magnitude(static_cast<uint8_t>(x - a));
      s2 += magnitude(static_cast<uint8_t>(x - b));
      s3 += magnitude(static_cast<uint8_t>(x - ((unsigned{a} + b) >> 1)));
      s4 += magnitude(static_cast<uint8_t>(x - paeth(a, b, c)));
    }
    sum[0] += s0;
    sum[1] += s1;
    sum[2] += s2;
    sum[3] += s3;
    sum[4] += s4;
    block = stop;
  }
  unsigned best = 0;
  for (unsigned f = 1; f < 5; ++f) {
    if (sum[f] < sum[best]) best = f;
  }
  return best;
}

template <unsigned Bpp>
void apply_filter(unsigned type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  const size_t head = std::min<size_t>(Bpp, n);
  switch (type) {
    case 0: std::memcpy(out, cur, n); break;
    case 1:
      for (size_t i = 0; i < head; ++i) out[i] = cur[i];
      for (size_t i = head; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - cur[i - Bpp]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(cur[i] - (prev[i] >> 1));
      for (size_t i = head; i < n; ++i) {
        out[i] = static_cast<uint8_t>(cur[i] - ((unsigned{cur[i - Bpp]} + prev[i]) >> 1));
      }
      break;
    default:
      for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      for (size_t i = head; i < n; ++i) {
        out[i] = static_cast<uint8_t>(cur[i] - paeth(cur[i - Bpp], prev[i], prev[i - Bpp]));
      }
      break;
  }
}

template <unsigned Bpp>
void filter_row(const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  const unsigned type = choose_filter<Bpp>(cur, prev, n);
  out[0] = static_cast<uint8_t>(type);
  apply_filter<Bpp>(type, cur, prev, n, out + 1);
}

// Writes the filter-type byte and the filtered row to `out` (n + 1 bytes).
void filter_row_any(unsigned bpp, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  switch (bpp) {
    case 1: return filter_row<1>(cur, prev, n, out);
    case 2: return filter_row<2>(cur, prev, n, out);
    case 3: return filter_row<3>(cur, prev, n, out);
    case 4: return filter_row<4>(cur, prev, n, out);
    case 6: return filter_row<6>(cur, prev, n, out);
    default: return filter_row<8>(cur, prev, n, out);
  }
}

void put_chunk_header(uint8_t* p, uint32_t length, const char type[4]) {
  store_be32(p, length);
  std::memcpy(p + 4, type, 4);
}

uint32_t chunk_crc(const uint8_t* type_and_data, size_t length) {
  return libdeflate_crc32(0, type_and_data, 4 + length);
}

}  // namespace

int deflate_level(PngCompression compression) {
  switch (compression) {
    case PngCompression::fast: return 1;
    case PngCompression::standard: return 6;
    default: return 9;
  }
}

PResult<std::vector<uint8_t>> write_png(const PngRaster& raster, int level) {
  if (raster.width < 1 || raster.height < 1 || raster.width > 0x7fffffffu ||
      raster.height > 0x7fffffffu) {
    return PipelineError::codec("Invalid image size (" + std::to_string(raster.width) + " x " +
                                std::to_string(raster.height) +
                                ") to encode as PNG: width and height must be >= 1");
  }
  const size_t row_bytes = size_t{raster.width} * raster.bytes_per_pixel;
  const size_t stride = row_bytes + 1;
  const size_t filtered_size = stride * raster.height;

  // Filtered rows, each behind its filter-type byte: the deflate input.
  std::unique_ptr<uint8_t[]> filtered(new uint8_t[filtered_size]);
  std::vector<uint8_t> scratch(row_bytes * 2);
  uint8_t* raw_rows[2] = {scratch.data(), scratch.data() + row_bytes};
  std::vector<uint8_t> zeros(row_bytes, 0);
  const uint8_t* prev = zeros.data();
  for (uint32_t y = 0; y < raster.height; ++y) {
    const uint8_t* cur = raster.row(y, raw_rows[y & 1]);
    filter_row_any(raster.bytes_per_pixel, cur, prev, row_bytes, filtered.get() + stride * y);
    prev = cur;
  }

  libdeflate_compressor* compressor = compressor_for(level);
  if (compressor == nullptr) return PipelineError::codec("unable to allocate the PNG compressor");
  const size_t bound = libdeflate_zlib_compress_bound(compressor, filtered_size);

  std::unique_ptr<uint8_t[]> stream(new uint8_t[bound]);
  const size_t n = libdeflate_zlib_compress(compressor, filtered.get(), filtered_size, stream.get(), bound);
  filtered.reset();
  if (n == 0) return PipelineError::codec("PNG compression failed");

  // Signature, IHDR (13 data bytes), the stream in IDAT chunks of at most 2^31 - 1 bytes, IEND.
  constexpr size_t kMaxChunk = 0x7fffffffu;
  const size_t chunks = (n + kMaxChunk - 1) / kMaxChunk;
  std::vector<uint8_t> out(8 + 25 + chunks * 12 + n + 12);
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::memcpy(out.data(), kSignature, 8);
  uint8_t* ihdr = out.data() + 8;
  put_chunk_header(ihdr, 13, "IHDR");
  store_be32(ihdr + 8, raster.width);
  store_be32(ihdr + 12, raster.height);
  ihdr[16] = raster.bit_depth;
  ihdr[17] = raster.color_type;
  ihdr[18] = 0;  // compression method
  ihdr[19] = 0;  // filter method
  ihdr[20] = 0;  // no interlace
  store_be32(ihdr + 21, chunk_crc(ihdr + 4, 13));
  uint8_t* at = out.data() + 8 + 25;
  for (size_t pos = 0; pos < n;) {
    const size_t len = std::min(kMaxChunk, n - pos);
    put_chunk_header(at, static_cast<uint32_t>(len), "IDAT");
    std::memcpy(at + 8, stream.get() + pos, len);
    store_be32(at + 8 + len, chunk_crc(at + 4, len));
    at += 12 + len;
    pos += len;
  }
  put_chunk_header(at, 0, "IEND");
  store_be32(at + 8, chunk_crc(at + 4, 0));
  return out;
}

}  // namespace encode_detail

PResult<std::vector<uint8_t>> encode_png(const Image& image, PngCompression compression) {
  using namespace encode_detail;
  if (!pixels_complete(image)) return incomplete_pixels("PNG");
  return guard_allocation("PNG", [&]() -> PResult<std::vector<uint8_t>> {
    const bool alpha = has_alpha(image.layout);
    const PixelLayout target = alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
    const Image* source = &image;
    Image converted;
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
    raster.row = [source](uint32_t y, uint8_t*) { return source->row(y); };
    return write_png(raster, deflate_level(compression));
  });
}

PResult<std::vector<uint8_t>> encode_png_own_layout(const Image& image) {
  using namespace encode_detail;
  if (!pixels_complete(image)) return incomplete_pixels("PNG");
  if (bytes_per_sample(image.layout) == 4) {
    return PipelineError::codec("PNG cannot hold 32-bit float samples");
  }
  return guard_allocation("PNG", [&]() -> PResult<std::vector<uint8_t>> {
    PngRaster raster;
    raster.width = image.width;
    raster.height = image.height;
    const unsigned channels = channel_count(image.layout);
    const bool wide = bytes_per_sample(image.layout) == 2;
    raster.bit_depth = wide ? 16 : 8;
    raster.color_type = channels == 1 ? 0 : channels == 2 ? 4 : channels == 3 ? 2 : 6;
    raster.bytes_per_pixel = bytes_per_pixel(image.layout);
    if (wide) {
      // PNG stores 16-bit samples big-endian.
      const size_t samples = size_t{image.width} * channels;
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
