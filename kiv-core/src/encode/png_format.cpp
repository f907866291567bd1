// PNG chunks, row filters and filter choosers on libdeflate's CRC and compressors.
#include "encode/png_format.hpp"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "encode/encode_common.hpp"

namespace kiv::encode::detail::png {

namespace {

// The Paeth predictor returns whichever of left, above and upper-left is nearest p = a + b - c,
// with ties going to a, then b. Example: a=10, b=20, c=15 gives p=15, pa=5, pb=5, pc=0, so c is
// returned.
inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c) {
  const int p = int{a} + int{b} - int{c};
  const int pa = std::abs(p - int{a});
  const int pb = std::abs(p - int{b});
  const int pc = std::abs(p - int{c});
  if (pa <= pb && pa <= pc) return a;
  if (pb <= pc) return b;
  return c;
}

// Reads the byte as a signed residual. 0xFF counts 1, 0x01 counts 1 and 0x80 counts 128, so small
// changes either way score low.
inline uint32_t magnitude(uint8_t v) {
  return static_cast<uint32_t>(std::abs(static_cast<int>(static_cast<int8_t>(v))));
}

template <unsigned Bpp>
unsigned min_sum(const uint8_t* cur, const uint8_t* prev, size_t n) {
  // The first Bpp bytes have no left neighbour, so a and c are 0. Sub then equals none, average
  // becomes x - b/2, and Paeth reduces to up, since p = b picks b.
  uint64_t sum[kFilterTypes] = {0, 0, 0, 0, 0};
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
  // The comparison is strict, so on equal sums the lowest filter type wins.
  unsigned best = 0;
  for (unsigned f = 1; f < kFilterTypes; ++f) {
    if (sum[f] < sum[best]) best = f;
  }
  return best;
}

template <unsigned Bpp>
void filter(unsigned type, const uint8_t* cur, const uint8_t* prev, size_t n, uint8_t* out) {
  // Bytes before the first pixel count as 0 in every filter, which is why each case treats the
  // first `head` bytes apart.
  const size_t head = std::min<size_t>(Bpp, n);
  switch (type) {
    case 0:
      std::memcpy(out, cur, n);
      break;
    case 1:
      for (size_t i = 0; i < head; ++i) out[i] = cur[i];
      for (size_t i = head; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - cur[i - Bpp]);
      break;
    case 2:
      for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      break;
    case 3:
      // With no left byte, average is (0 + above) / 2.
      for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(cur[i] - (prev[i] >> 1));
      for (size_t i = head; i < n; ++i) {
        out[i] = static_cast<uint8_t>(cur[i] - ((unsigned{cur[i - Bpp]} + prev[i]) >> 1));
      }
      break;
    default:
      // With a = c = 0 the Paeth predictor is always the byte above, so the head uses the up
      // residual.
      for (size_t i = 0; i < head; ++i) out[i] = static_cast<uint8_t>(cur[i] - prev[i]);
      for (size_t i = head; i < n; ++i) {
        out[i] = static_cast<uint8_t>(cur[i] - paeth(cur[i - Bpp], prev[i], prev[i - Bpp]));
      }
      break;
  }
}

// Returns the total Shannon bits, -Σ c·log2(c/n), over the byte histogram. Example: 4 identical
// bytes give 0, and two values twice each give 4. With n = 0 the result is 0.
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

}  // namespace

// Only bpp 1, 2, 3, 4 and 6 have their own instance, and any other value runs the 8-byte one.
void apply_filter(unsigned type, const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp,
                  uint8_t* out) {
  switch (bpp) {
    case 1:
      return filter<1>(type, cur, prev, n, out);
    case 2:
      return filter<2>(type, cur, prev, n, out);
    case 3:
      return filter<3>(type, cur, prev, n, out);
    case 4:
      return filter<4>(type, cur, prev, n, out);
    case 6:
      return filter<6>(type, cur, prev, n, out);
    default:
      return filter<8>(type, cur, prev, n, out);
  }
}

unsigned choose_min_sum(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp) {
  switch (bpp) {
    case 1:
      return min_sum<1>(cur, prev, n);
    case 2:
      return min_sum<2>(cur, prev, n);
    case 3:
      return min_sum<3>(cur, prev, n);
    case 4:
      return min_sum<4>(cur, prev, n);
    case 6:
      return min_sum<6>(cur, prev, n);
    default:
      return min_sum<8>(cur, prev, n);
  }
}

unsigned choose_min_entropy(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp,
                            uint8_t* trial) {
  unsigned best = 0;
  double best_cost = 0.0;
  for (unsigned type = 0; type < kFilterTypes; ++type) {
    // Each type writes into its own n-byte slice of trial. After the call the winner's residuals
    // can be taken from trial + best * n without filtering again.
    uint8_t* t = trial + type * n;
    apply_filter(type, cur, prev, n, bpp, t);
    const double cost = entropy_bits(t, n);
    // Type 0 seeds best_cost, and later types replace it only when strictly cheaper.
    if (type == 0 || cost < best_cost) {
      best = type;
      best_cost = cost;
    }
  }
  return best;
}

uint32_t chunk_crc(const uint8_t* type_and_data, size_t length) {
  // The CRC covers the 4 type bytes plus the data, starting from 0, and leaves out the length
  // field.
  return libdeflate_crc32(0, type_and_data, length + 4);
}

void append_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data,
                  size_t length) {
  put_be32(out, static_cast<uint32_t>(length));
  // The CRC start is taken after the length field is written. The pointer into `out` is formed
  // only after both inserts, which may reallocate.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  // A zero length never reads `data`, so IEND passes null.
  if (length != 0) out.insert(out.end(), data, data + length);
  put_be32(out, chunk_crc(out.data() + start, length));
}

void append_ihdr(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint8_t bit_depth,
                 uint8_t color_type) {
  std::vector<uint8_t> ihdr;
  // IHDR data is always 13 bytes: width, height and five one-byte fields.
  ihdr.reserve(13);
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  // Compression method, filter method and interlace method 0.
  ihdr.insert(ihdr.end(), {bit_depth, color_type, 0, 0, 0});
  append_chunk(out, "IHDR", ihdr.data(), ihdr.size());
}

void append_idat(std::vector<uint8_t>& out, std::span<const uint8_t> zlib_stream) {
  size_t pos = 0;
  // The do-while makes an empty stream still produce one IDAT chunk with no data, as idat_overhead
  // assumes.
  do {
    const size_t n = std::min(kMaxChunkData, zlib_stream.size() - pos);
    append_chunk(out, "IDAT", zlib_stream.data() + pos, n);
    pos += n;
  } while (pos < zlib_stream.size());
}

void append_iend(std::vector<uint8_t>& out) { append_chunk(out, "IEND", nullptr, 0); }

size_t idat_overhead(size_t stream_size) {
  // Rounds up to whole chunks, at least one, with 12 bytes each for length, type and CRC. Example:
  // a stream of 100 bytes costs 12.
  const size_t chunks = std::max<size_t>(1, (stream_size + kMaxChunkData - 1) / kMaxChunkData);
  return chunks * 12;
}

libdeflate_compressor* compressor_for(int level) {
  struct Free {
    void operator()(libdeflate_compressor* c) const noexcept { libdeflate_free_compressor(c); }
  };
  // Indexed directly by level, so slot 0 stays unused. Each thread owns its compressors, and Free
  // releases them when the thread ends.
  thread_local std::array<std::unique_ptr<libdeflate_compressor, Free>, 13> cache;
  if (level < 1 || level > 12) return nullptr;
  auto& slot = cache[static_cast<size_t>(level)];
  // A failed allocation leaves the slot empty, so null is returned and the next call tries again.
  if (!slot) slot.reset(libdeflate_alloc_compressor(level));
  return slot.get();
}

}  // namespace kiv::encode::detail::png
