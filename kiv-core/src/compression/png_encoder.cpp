// Colour-mode packing, row filters, libdeflate compression and the PNG chunk writer.
#include "compression/png_encoder.hpp"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

namespace kiv::png_opt {

unsigned ColorMode::channels() const {
  switch (color_type) {
    case 0: case 3: return 1;
    case 4: return 2;
    case 2: return 3;
    default: return 4;
  }
}

namespace {

// Colour -> palette index for at most 256 colours: open addressing over 1024 slots.
class PaletteIndex {
 public:
  // Inserts each palette entry by linear probing; the mask wraps the probe because kSlots is a
  // power of two. Entry i's index is kept as a byte, so indices 0..255 survive the cast.
  explicit PaletteIndex(const std::vector<std::array<uint8_t, 4>>& palette) {
    keys_.fill(0);
    used_.fill(false);
    for (size_t i = 0; i < palette.size(); ++i) {
      // memcpy packs the four bytes in the host's byte order, but inserts and lookups pack the
      // same way, so keys still match.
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
    // Probes from the hash slot until it meets the key or an empty slot; an empty slot means the
    // colour is absent, and index 0 comes back.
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
  // The 32-bit product wraps, and shifting right by 22 keeps its top 10 bits: a slot in 0..1023,
  // matching kSlots.
  static size_t hash(uint32_t key) { return (key * 2654435761u) >> 22; }
  std::array<uint32_t, kSlots> keys_;
  std::array<uint8_t, kSlots> values_{};
  std::array<bool, kSlots> used_;
};

// Packs values of `depth` bits (1, 2 or 4), most significant bits first.
void pack_low_depth(const uint8_t* values, uint32_t count, unsigned depth, uint8_t* out) {
  // depth must divide 8. At depth 2 four values share a byte: 3,0,1,2 give bits 11 00 01 10 = 198.
  // A last byte short of values is padded with zero bits, so count 5 at depth 4 writes 3 bytes.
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

// a is the left byte, b the byte above, c the byte above-left. The predictor is whichever is
// nearest to a+b-c, with ties going to a, then b. Example: a=10, b=20, c=15 gives p=15, pa=5,
// pb=5, pc=0, so c wins.
uint8_t paeth_predictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a);
  const int pb = std::abs(p - b);
  const int pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  if (pb <= pc) return static_cast<uint8_t>(b);
  return static_cast<uint8_t>(c);
}

// The filter types are 0 none, 1 sub, 2 up, 3 average, and 4 Paeth. Any type above 3 takes the
// Paeth branch. Each residual wraps modulo 256 through the uint8_t cast.
void filter_one(unsigned type, const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp,
                uint8_t* out) {
  switch (type) {
    case 0:
      std::memcpy(out, cur, n);
      break;
    case 1:
      for (size_t i = 0; i < n; ++i) {
        // Bytes closer than bpp to the row start have no left neighbour and use 0.
        out[i] = static_cast<uint8_t>(cur[i] - (i >= bpp ? cur[i - bpp] : 0));
      }
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      break;
    case 3:
      for (size_t i = 0; i < n; ++i) {
        const unsigned left = i >= bpp ? cur[i - bpp] : 0;
        // The sum is formed in unsigned, so 200 and 100 average to 150 without 8-bit overflow.
        out[i] = static_cast<uint8_t>(cur[i] - ((left + prev[i]) >> 1));
      }
      break;
    default:
      for (size_t i = 0; i < n; ++i) {
        const int left = i >= bpp ? cur[i - bpp] : 0;
        const int up_left = i >= bpp ? prev[i - bpp] : 0;
        out[i] = static_cast<uint8_t>(cur[i] - paeth_predictor(left, prev[i], up_left));
      }
      break;
  }
}

uint64_t sum_of_abs(const uint8_t* row, size_t n) {
  uint64_t sum = 0;
  // A byte is read as a signed residual, so 250 costs 6 and 128 costs 128; small residuals either
  // side of zero cost little.
  for (size_t i = 0; i < n; ++i) sum += row[i] < 128 ? row[i] : 256u - row[i];
  return sum;
}

// Total Shannon bits of the row, the sum of -c*log2(c/n) over the byte counts. A 4-byte row of two
// values, each twice, costs 4 bits. An empty row costs 0.
double entropy_bits(const uint8_t* row, size_t n) {
  uint32_t hist[256] = {};
  for (size_t i = 0; i < n; ++i) ++hist[row[i]];
  double bits = 0.0;
  const double total = static_cast<double>(n);
  for (uint32_t c : hist) {
    if (c != 0) bits -= c * std::log2(static_cast<double>(c) / total);
  }
  return bits;
}

// Writes v high byte first, as PNG lengths, CRCs and IHDR fields require.
void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

// Writes a chunk as length, four-byte type, data, then CRC-32. The CRC covers type and data but
// not the length, hence start is taken after the length is written.
void put_chunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t length) {
  put_be32(out, static_cast<uint32_t>(length));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  // Skipping empty data keeps the insert away from the null pointer IEND passes.
  if (length != 0) out.insert(out.end(), data, data + length);
  put_be32(out, libdeflate_crc32(0, out.data() + start, length + 4));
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
          for (uint32_t x = 0; x < w; ++x) values[x] = static_cast<uint8_t>(src[size_t{x} * 4] / step);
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
  // min_sum and entropy try all five filter types on each row; the other strategies map one-to-one
  // onto type bytes 0..4.
  const bool adaptive = strategy == FilterStrategy::min_sum || strategy == FilterStrategy::entropy;
  // Scratch for the five trial rows, row_bytes apart by type.
  std::vector<uint8_t> trial(adaptive ? row_bytes * 5 : 0);

  for (uint32_t y = first; y < last; ++y) {
    const uint8_t* cur = packed.data() + size_t{y} * row_bytes;
    // Row 0 is filtered against zeros; later rows use the row above in packed, so packed must also
    // hold row first-1.
    const uint8_t* prev = y == 0 ? zero_row.data() : cur - row_bytes;
    // Row y's type byte and residuals sit at (y-first)*(row_bytes+1) past what out held before.
    uint8_t* dst = out.data() + start + size_t{y - first} * (row_bytes + 1);
    if (!adaptive) {
      const auto type = static_cast<unsigned>(strategy);
      dst[0] = static_cast<uint8_t>(type);
      filter_one(type, cur, prev, row_bytes, bytes_per_pixel, dst + 1);
      continue;
    }
    unsigned best = 0;
    double best_cost = 0.0;
    for (unsigned type = 0; type < 5; ++type) {
      uint8_t* t = trial.data() + type * row_bytes;
      filter_one(type, cur, prev, row_bytes, bytes_per_pixel, t);
      const double cost = strategy == FilterStrategy::min_sum
                              ? static_cast<double>(sum_of_abs(t, row_bytes))
                              : entropy_bits(t, row_bytes);
      // Type 0 seeds the best. The strict comparison keeps the lowest type on ties, so a row
      // costing the same under none and sub stays type 0.
      if (type == 0 || cost < best_cost) {
        best = type;
        best_cost = cost;
      }
    }
    dst[0] = static_cast<uint8_t>(best);
    // The winner was already filtered into trial, so it is copied rather than filtered again.
    std::memcpy(dst + 1, trial.data() + best * row_bytes, row_bytes);
  }
}

Bytes filter_rows(std::span<const uint8_t> packed, uint32_t height, size_t row_bytes,
                  size_t bytes_per_pixel, FilterStrategy strategy) {
  Bytes out;
  filter_row_range(packed, 0, height, row_bytes, bytes_per_pixel, strategy, out);
  return out;
}

namespace {

// One compressor per level and thread, kept: allocating one costs more than a small trial.
libdeflate_compressor* thread_compressor(int level) {
  struct Free {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
  };
  // Indexed by level itself, so slot 0 stays unused. The deleter frees each compressor when its
  // thread ends.
  thread_local std::array<std::unique_ptr<libdeflate_compressor, Free>, 13> compressors;
  if (level < 1 || level > 12) return nullptr;
  auto& slot = compressors[static_cast<size_t>(level)];
  // Allocated on first use. A failed allocation leaves the slot empty, so null is returned and the
  // next call tries again.
  if (!slot) slot.reset(libdeflate_alloc_compressor(level));
  return slot.get();
}

std::optional<Bytes> zlib_strategy_compress(std::span<const uint8_t> data, int strategy) {
  // One call with 32-bit counters: larger data is left to libdeflate.
  if (data.size() > UINT32_MAX / 2) return std::nullopt;
  z_stream stream{};
  // Level 9, window bits 15 for a zlib header and 32 KiB window, memory level 9, and the given
  // strategy.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15, 9, strategy) != Z_OK) return std::nullopt;
  Bytes out;
  try {
    // deflateBound leaves room for the whole stream, so one Z_FINISH call can complete it. A
    // failed allocation still releases the stream.
    out.resize(deflateBound(&stream, static_cast<uLong>(data.size())));
  } catch (const std::bad_alloc&) {
    deflateEnd(&stream);
    return std::nullopt;
  }
  stream.next_in = const_cast<Bytef*>(data.data());
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // Only Z_STREAM_END means all input was consumed and the stream closed; any other status yields
  // nothing.
  const int status = deflate(&stream, Z_FINISH);
  const bool done = status == Z_STREAM_END;
  // The buffer is trimmed to the bytes written, and deflateEnd runs before either return.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (!done) return std::nullopt;
  return out;
}

}  // namespace

std::optional<Bytes> zlib_compress(std::span<const uint8_t> data, int level, Deflater deflater) {
  // Huffman-only coding goes to zlib, and level is ignored.
  if (deflater == Deflater::huffman_only) return zlib_strategy_compress(data, Z_HUFFMAN_ONLY);
  // Levels outside 1..12, or a compressor that could not be allocated, give nothing.
  libdeflate_compressor* compressor = thread_compressor(level);
  if (compressor == nullptr) return std::nullopt;
  Bytes out;
  try {
    out.resize(libdeflate_zlib_compress_bound(compressor, data.size()));
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  // libdeflate returns 0 when the stream does not fit; out was sized by its own bound for this
  // data.
  const size_t size =
      libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size());
  if (size == 0) return std::nullopt;
  out.resize(size);
  return out;
}

std::vector<uint8_t> assemble_png(uint32_t width, uint32_t height, const ColorMode& mode,
                                  const std::vector<RawChunk>& kept,
                                  std::span<const uint8_t> zlib_stream) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The output starts with the eight-byte PNG signature.
  std::vector<uint8_t> out(std::begin(kSignature), std::end(kSignature));
  // The reserve covers the stream, 1024 bytes for headers and kept chunks, and up to four bytes
  // per palette entry: three in PLTE and one in tRNS.
  out.reserve(zlib_stream.size() + 1024 + mode.palette.size() * 4);

  std::vector<uint8_t> ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  // IHDR holds 13 bytes: width, height, bit depth, colour type, then compression, filter and
  // interlace methods, all 0.
  ihdr.insert(ihdr.end(), {mode.bit_depth, mode.color_type, 0, 0, 0});
  put_chunk(out, "IHDR", ihdr.data(), ihdr.size());

  // Kept chunks follow IHDR and precede PLTE, tRNS and IDAT.
  for (const RawChunk& chunk : kept) put_chunk(out, chunk.type.data(), chunk.data.data(), chunk.data.size());

  if (mode.color_type == 3) {
    std::vector<uint8_t> plte;
    std::vector<uint8_t> trns;
    for (const auto& entry : mode.palette) {
      plte.insert(plte.end(), entry.begin(), entry.begin() + 3);
      // Each translucent entry stretches trns to the entries seen so far, filling with 255.
      // Translucent entries come first, so trns ends at the last of them: alphas 0,128,255,255
      // give length 2.
      if (entry[3] != 255) trns.resize(plte.size() / 3, 255);
    }
    // Each kept slot then takes its entry's real alpha, giving {0,128} in that example.
    for (size_t i = 0; i < trns.size(); ++i) trns[i] = mode.palette[i][3];
    put_chunk(out, "PLTE", plte.data(), plte.size());
    if (!trns.empty()) put_chunk(out, "tRNS", trns.data(), trns.size());
  } else if (mode.transparent_key) {
    std::vector<uint8_t> trns;
    // A key is written as one 16-bit grey for type 0 or three 16-bit samples for type 2, each high
    // byte first: grey 3 becomes 00 03.
    const unsigned samples = mode.color_type == 0 ? 1 : 3;
    for (unsigned i = 0; i < samples; ++i) {
      trns.push_back(static_cast<uint8_t>((*mode.transparent_key)[i] >> 8));
      trns.push_back(static_cast<uint8_t>((*mode.transparent_key)[i]));
    }
    put_chunk(out, "tRNS", trns.data(), trns.size());
  }

  // One IDAT holds at most 2^31 - 1 bytes.
  constexpr size_t kMaxChunk = 0x7fffffff;
  size_t pos = 0;
  // do-while writes one IDAT even for an empty stream. A 3,000,000,000-byte stream splits into
  // 2,147,483,647 and 852,516,353 bytes.
  do {
    const size_t n = std::min(kMaxChunk, zlib_stream.size() - pos);
    put_chunk(out, "IDAT", zlib_stream.data() + pos, n);
    pos += n;
  } while (pos < zlib_stream.size());
  // IEND has no data and closes the file.
  put_chunk(out, "IEND", nullptr, 0);
  return out;
}

}  // namespace kiv::png_opt
