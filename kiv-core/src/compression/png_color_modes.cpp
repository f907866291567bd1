// Colour-mode packing, the filter strategies over rows, deflate and the file with its palette.
#include "compression/png_color_modes.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include "encode/png_format.hpp"

#include <array>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace kiv::compression::detail {

namespace png = encode::detail::png;

unsigned ColorMode::channels() const {
  switch (color_type) {
    case 0:
    case 3:
      return 1;
    case 4:
      return 2;
    case 2:
      return 3;
    default:
      return 4;
  }
}

namespace {

// Colour -> palette index for at most 256 colours: open addressing over 1024 slots.
class PaletteIndex {
 public:
  explicit PaletteIndex(const std::vector<std::array<uint8_t, 4>>& palette) {
    keys_.fill(0);
    used_.fill(false);
    for (size_t i = 0; i < palette.size(); ++i) {
      const uint32_t key = pack(palette[i].data());
      size_t slot = hash(key);
      while (used_[slot]) slot = (slot + 1) & (kSlots - 1);
      used_[slot] = true;
      keys_[slot] = key;
      values_[slot] = static_cast<uint8_t>(i);
    }
  }
  // The colour is known to be in the palette.
  uint8_t find(const uint8_t* rgba) const {
    const uint32_t key = pack(rgba);
    size_t slot = hash(key);
    while (used_[slot] && keys_[slot] != key) slot = (slot + 1) & (kSlots - 1);
    return used_[slot] ? values_[slot] : 0;
  }

 private:
  static constexpr size_t kSlots = 1024;
  static uint32_t pack(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  static size_t hash(uint32_t key) { return (key * 2654435761u) >> 22; }
  std::array<uint32_t, kSlots> keys_;
  std::array<uint8_t, kSlots> values_{};
  std::array<bool, kSlots> used_;
};

// Packs values of `depth` bits (1, 2 or 4), most significant bits first.
void pack_low_depth(const uint8_t* values, uint32_t count, unsigned depth, uint8_t* out) {
  const unsigned per_byte = 8 / depth;
  for (uint32_t x = 0; x < count; x += per_byte) {
    unsigned byte = 0;
    for (unsigned k = 0; k < per_byte; ++k) {
      const unsigned v = x + k < count ? values[x + k] : 0;
      byte |= v << (8 - depth * (k + 1));
    }
    *out++ = static_cast<uint8_t>(byte);
  }
}

}  // namespace

Bytes pack_rows(const RgbaPixels& pixels, const ColorMode& mode) {
  const uint32_t w = pixels.width;
  const size_t stride = mode.row_bytes(w);
  Bytes out(stride * pixels.height);
  const size_t sample_bytes = pixels.depth == 16 ? 2 : 1;
  std::unique_ptr<PaletteIndex> index;
  if (mode.color_type == 3) index = std::make_unique<PaletteIndex>(mode.palette);
  std::vector<uint8_t> values(mode.bit_depth < 8 ? w : 0);

  for (uint32_t y = 0; y < pixels.height; ++y) {
    const uint8_t* src = pixels.samples.data() + size_t{y} * pixels.row_bytes();
    uint8_t* dst = out.data() + size_t{y} * stride;
    switch (mode.color_type) {
      case 6:
        std::memcpy(dst, src, stride);
        break;
      case 2:
        for (uint32_t x = 0; x < w; ++x) {
          std::memcpy(dst + size_t{x} * 3 * sample_bytes, src + size_t{x} * 4 * sample_bytes,
                      3 * sample_bytes);
        }
        break;
      case 4:
        for (uint32_t x = 0; x < w; ++x) {
          const uint8_t* p = src + size_t{x} * 4 * sample_bytes;
          std::memcpy(dst + size_t{x} * 2 * sample_bytes, p, sample_bytes);
          std::memcpy(dst + size_t{x} * 2 * sample_bytes + sample_bytes, p + 3 * sample_bytes,
                      sample_bytes);
        }
        break;
      case 0:
        if (mode.bit_depth >= 8) {
          for (uint32_t x = 0; x < w; ++x) {
            std::memcpy(dst + size_t{x} * sample_bytes, src + size_t{x} * 4 * sample_bytes,
                        sample_bytes);
          }
        } else {
          const unsigned step = 255u / ((1u << mode.bit_depth) - 1);
          for (uint32_t x = 0; x < w; ++x)
            values[x] = static_cast<uint8_t>(src[size_t{x} * 4] / step);
          pack_low_depth(values.data(), w, mode.bit_depth, dst);
        }
        break;
      default:  // 3: palette
        if (mode.bit_depth == 8) {
          for (uint32_t x = 0; x < w; ++x) dst[x] = index->find(src + size_t{x} * 4);
        } else {
          for (uint32_t x = 0; x < w; ++x) values[x] = index->find(src + size_t{x} * 4);
          pack_low_depth(values.data(), w, mode.bit_depth, dst);
        }
        break;
    }
  }
  return out;
}

void filter_row_range(std::span<const uint8_t> packed, uint32_t first, uint32_t last,
                      size_t row_bytes, size_t bytes_per_pixel, FilterStrategy strategy,
                      Bytes& out) {
  const size_t start = out.size();
  out.resize(start + (row_bytes + 1) * (last - first));
  const std::vector<uint8_t> zero_row(first == 0 ? row_bytes : 0, 0);
  std::vector<uint8_t> trial(strategy == FilterStrategy::entropy ? row_bytes * png::kFilterTypes
                                                                 : 0);

  for (uint32_t y = first; y < last; ++y) {
    const uint8_t* cur = packed.data() + size_t{y} * row_bytes;
    const uint8_t* prev = y == 0 ? zero_row.data() : cur - row_bytes;
    uint8_t* dst = out.data() + start + size_t{y - first} * (row_bytes + 1);
    unsigned type = static_cast<unsigned>(strategy);
    if (strategy == FilterStrategy::min_sum) {
      type = png::choose_min_sum(cur, prev, row_bytes, bytes_per_pixel);
    } else if (strategy == FilterStrategy::entropy) {
      type = png::choose_min_entropy(cur, prev, row_bytes, bytes_per_pixel, trial.data());
      dst[0] = static_cast<uint8_t>(type);
      std::memcpy(dst + 1, trial.data() + type * row_bytes, row_bytes);
      continue;
    }
    dst[0] = static_cast<uint8_t>(type);
    png::apply_filter(type, cur, prev, row_bytes, bytes_per_pixel, dst + 1);
  }
}

Bytes filter_rows(std::span<const uint8_t> packed, uint32_t height, size_t row_bytes,
                  size_t bytes_per_pixel, FilterStrategy strategy) {
  Bytes out;
  filter_row_range(packed, 0, height, row_bytes, bytes_per_pixel, strategy, out);
  return out;
}

namespace {

std::optional<Bytes> zlib_strategy_compress(std::span<const uint8_t> data, int strategy) {
  // One call with 32-bit counters: larger data is left to libdeflate.
  if (data.size() > UINT32_MAX / 2) return std::nullopt;
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, strategy) != Z_OK) return std::nullopt;
  Bytes out;
  try {
    out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  } catch (const std::bad_alloc&) {
    deflateEnd(&stream);
    return std::nullopt;
  }
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&stream, Z_FINISH);
  const bool done = status == Z_STREAM_END;
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (!done) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Bytes> zlib_compress(std::span<const uint8_t> data, int level, Deflater deflater) {
  if (deflater == Deflater::huffman_only) return zlib_strategy_compress(data, Z_HUFFMAN_ONLY);
  libdeflate_compressor* compressor = png::compressor_for(level);
  if (compressor == nullptr) return std::nullopt;
  Bytes out;
  try {
    out.resize(libdeflate_zlib_compress_bound(compressor, data.size()));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  const size_t size =
      libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
  if (size == 0) return std::nullopt;
  out.resize(size);
  return out;
}

std::vector<uint8_t> assemble_png(uint32_t width, uint32_t height, const ColorMode& mode,
                                  const std::vector<RawChunk>& kept,
                                  std::span<const uint8_t> zlib_stream) {
  std::vector<uint8_t> out(std::begin(png::kSignature), std::end(png::kSignature));
  out.reserve(zlib_stream.size() + 1024 + mode.palette.size() * 4);
  png::append_ihdr(out, width, height, mode.bit_depth, mode.color_type);

  for (const RawChunk& chunk : kept) {
    png::append_chunk(out, chunk.type.data(), chunk.data.data(), chunk.data.size());
  }

  if (mode.color_type == 3) {
    std::vector<uint8_t> plte;
    std::vector<uint8_t> trns;
    for (const auto& entry : mode.palette) {
      plte.insert(plte.end(), entry.begin(), entry.begin() + 3);
      if (entry[3] != 255) trns.resize(plte.size() / 3, 255);
    }
    for (size_t i = 0; i < trns.size(); ++i) trns[i] = mode.palette[i][3];
    png::append_chunk(out, "PLTE", plte.data(), plte.size());
    if (!trns.empty()) png::append_chunk(out, "tRNS", trns.data(), trns.size());
  } else if (mode.transparent_key) {
    std::vector<uint8_t> trns;
    const unsigned samples = mode.color_type == 0 ? 1 : 3;
    for (unsigned i = 0; i < samples; ++i) {
      trns.push_back(static_cast<uint8_t>((*mode.transparent_key)[i] >> 8));
      trns.push_back(static_cast<uint8_t>((*mode.transparent_key)[i]));
    }
    png::append_chunk(out, "tRNS", trns.data(), trns.size());
  }

  png::append_idat(out, zlib_stream);
  png::append_iend(out);
  return out;
}

}  // namespace kiv::compression::detail
