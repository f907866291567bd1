// What libwebp's lossless decoder allocates, read from the stream as the decoder reads it: the
// transforms and their small images, the colour cache, the entropy image (decoded, since the
// number of prefix-code groups is the number it names) and, for an alpha stream, the prefix
// codes themselves, which decide between the decoder's one-byte and ARGB pixel buffers.
#include "decode/webp_lossless.hpp"

#include <algorithm>
#include <array>
#include <vector>

#include "decode/formats.hpp"

namespace kiv::decode::detail {
namespace {

// The sizes libwebp gives its allocations, measured on the library this program links: the
// record of one prefix-code group, and the table entries of one group's five codes by the
// colour cache's bits (0 for none).
constexpr uint64_t kGroupRecordBytes = 568;
constexpr uint64_t kTableEntryBytes = 4;
constexpr std::array<uint64_t, 12> kGroupTableEntries = {2954, 2956, 2958, 2962, 2970, 2986,
                                                         3018, 3082, 3212, 3468, 3980, 5004};
// Past this many groups, or more than the image has pixels, libwebp keeps only the groups the
// entropy image uses, through a map from each group number.
constexpr uint32_t kGroupsWithoutMap = 1000;

constexpr unsigned kLiterals = 256;
constexpr unsigned kLengthCodes = 24;
constexpr unsigned kDistanceCodes = 40;
constexpr unsigned kMaxCacheBits = 11;
constexpr unsigned kMaxCodeLength = 15;

enum Transform : unsigned { kPredictor = 0, kCrossColor = 1, kSubtractGreen = 2, kColorIndex = 3 };

uint64_t subsampled(uint64_t size, unsigned bits) { return (size + (1u << bits) - 1) >> bits; }

// The stream's bits, least significant first; past its end it reads zeros and says so.
class BitReader {
 public:
  BitReader(Reader& reader, uint64_t end)
      : reader_(reader), left_(end > reader.tell() ? end - reader.tell() : 0) {}

  uint32_t peek(unsigned n) {
    if (have_ < n) fill();
    return static_cast<uint32_t>(window_ & ((uint64_t{1} << n) - 1));
  }
  void skip(unsigned n) {
    if (have_ < n) fill();
    if (have_ < n) {
      ended_ = true;
      window_ = 0;
      have_ = 0;
      return;
    }
    window_ >>= n;
    have_ -= n;
  }
  uint32_t read(unsigned n) {
    const uint32_t value = peek(n);
    skip(n);
    return value;
  }
  // Whether more bits were taken than the stream holds.
  bool ended() const { return ended_; }

 private:
  void fill() {
    while (have_ <= 56) {
      if (pos_ == end_) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left_, sizeof buffer_));
        end_ = want > 0 ? reader_.read(buffer_, want) : 0;
        left_ -= end_;
        pos_ = 0;
        if (end_ == 0) {
          left_ = 0;
          return;
        }
      }
      window_ |= uint64_t{buffer_[pos_++]} << have_;
      have_ += 8;
    }
  }

  Reader& reader_;
  uint64_t left_;
  uint64_t window_ = 0;
  unsigned have_ = 0;
  bool ended_ = false;
  uint8_t buffer_[4096];
  size_t pos_ = 0;
  size_t end_ = 0;
};

// A canonical prefix code as libwebp accepts it: one symbol (read with no bits), or a complete
// code of at most 15-bit lengths.
class PrefixCode {
 public:
  // Builds the code of lengths[0 .. count); false where libwebp refuses the lengths.
  bool build(const uint8_t* lengths, unsigned count, bool with_table) {
    unsigned used = 0;
    uint32_t kraft = 0;  // in units of 2^-15
    unsigned counts[kMaxCodeLength + 1] = {};
    single_ = -1;
    max_length_ = 0;
    for (unsigned s = 0; s < count; ++s) {
      if (lengths[s] == 0) continue;
      ++used;
      ++counts[lengths[s]];
      kraft += 1u << (kMaxCodeLength - lengths[s]);
      max_length_ = std::max<unsigned>(max_length_, lengths[s]);
      single_ = static_cast<int>(s);
    }
    if (used == 0) return false;
    symbols_ = used;
    if (used == 1) return true;
    single_ = -1;
    if (kraft != 1u << kMaxCodeLength) return false;
    if (!with_table) return true;
    // The first code of each length, then entries indexed by the next max_length_ bits as
    // read (the code's first bit lowest).
    uint32_t next[kMaxCodeLength + 1] = {};
    uint32_t first = 0;
    for (unsigned len = 1; len <= kMaxCodeLength; ++len) {
      first = (first + counts[len - 1]) << 1;
      next[len] = first;
    }
    table_.assign(size_t{1} << max_length_, 0);
    for (unsigned s = 0; s < count; ++s) {
      const unsigned len = lengths[s];
      if (len == 0) continue;
      const uint32_t code = next[len]++;
      uint32_t reversed = 0;
      for (unsigned i = 0; i < len; ++i) reversed |= ((code >> i) & 1u) << (len - 1 - i);
      for (size_t k = reversed; k < table_.size(); k += size_t{1} << len) {
        table_[k] = s | (len << 16);
      }
    }
    return true;
  }

  unsigned decode(BitReader& bits) const {
    if (single_ >= 0) return static_cast<unsigned>(single_);
    const uint32_t entry = table_[bits.peek(max_length_)];
    bits.skip(entry >> 16);
    return entry & 0xffff;
  }

  unsigned symbols() const { return symbols_; }

 private:
  int single_ = -1;
  unsigned symbols_ = 0;
  unsigned max_length_ = 0;
  std::vector<uint32_t> table_;
};

constexpr uint8_t kCodeLengthOrder[19] = {17, 18, 0, 1,  2,  3,  4,  5,  16, 6,
                                          7,  8,  9, 10, 11, 12, 13, 14, 15};

// Reads one prefix code of the alphabet as libwebp does (its lengths sent as they are, or coded
// with a code of their own) and builds it; false where libwebp refuses it.
bool read_code(BitReader& bits, unsigned alphabet, std::vector<uint8_t>& lengths, PrefixCode& code,
               bool with_table) {
  lengths.assign(alphabet, 0);
  if (bits.read(1) != 0) {
    const unsigned count = bits.read(1) + 1;
    const unsigned first = bits.read(bits.read(1) != 0 ? 8 : 1);
    if (first < alphabet) lengths[first] = 1;
    if (count == 2) {
      const unsigned second = bits.read(8);
      if (second < alphabet) lengths[second] = 1;
    }
  } else {
    uint8_t length_lengths[19] = {};
    const unsigned count = bits.read(4) + 4;
    for (unsigned i = 0; i < count; ++i)
      length_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(bits.read(3));
    PrefixCode length_code;
    if (!length_code.build(length_lengths, 19, true)) return false;
    unsigned max_symbol = alphabet;
    if (bits.read(1) != 0) {
      const unsigned width = 2 + 2 * bits.read(3);
      max_symbol = 2 + bits.read(width);
      if (max_symbol > alphabet) return false;
    }
    unsigned previous = 8;
    for (unsigned s = 0; s < alphabet;) {
      if (max_symbol-- == 0) break;
      const unsigned len = length_code.decode(bits);
      if (len < 16) {
        lengths[s++] = static_cast<uint8_t>(len);
        if (len != 0) previous = len;
        continue;
      }
      static constexpr unsigned kExtraBits[3] = {2, 3, 7};
      static constexpr unsigned kRepeatBase[3] = {3, 3, 11};
      const unsigned repeat = bits.read(kExtraBits[len - 16]) + kRepeatBase[len - 16];
      if (s + repeat > alphabet) return false;
      const uint8_t value = len == 16 ? static_cast<uint8_t>(previous) : 0;
      std::fill_n(lengths.begin() + s, repeat, value);
      s += repeat;
    }
  }
  if (bits.ended()) return false;
  return code.build(lengths.data(), alphabet, with_table);
}

// The five alphabets of a group: green with the lengths and the colour cache, red, blue,
// alpha, distance.
unsigned alphabet_of(unsigned code, unsigned cache_bits) {
  if (code == 0) return kLiterals + kLengthCodes + (cache_bits > 0 ? 1u << cache_bits : 0);
  return code == 4 ? kDistanceCodes : kLiterals;
}

uint32_t prefix_value(unsigned symbol, BitReader& bits) {
  if (symbol < 4) return symbol + 1;
  const unsigned extra = (symbol - 2) >> 1;
  const uint32_t offset = (2u + (symbol & 1u)) << extra;
  return offset + bits.read(extra) + 1;
}

// The distance of a copy, from its code: the first 120 name near neighbours by (x, y).
uint64_t copy_distance(uint64_t width, uint32_t code) {
  static constexpr int8_t kNear[120][2] = {
      {0, 1},  {1, 0},  {1, 1},  {-1, 1}, {0, 2},  {2, 0},  {1, 2},  {-1, 2}, {2, 1},  {-2, 1},
      {2, 2},  {-2, 2}, {0, 3},  {3, 0},  {1, 3},  {-1, 3}, {3, 1},  {-3, 1}, {2, 3},  {-2, 3},
      {3, 2},  {-3, 2}, {0, 4},  {4, 0},  {1, 4},  {-1, 4}, {4, 1},  {-4, 1}, {3, 3},  {-3, 3},
      {2, 4},  {-2, 4}, {4, 2},  {-4, 2}, {0, 5},  {3, 4},  {-3, 4}, {4, 3},  {-4, 3}, {5, 0},
      {1, 5},  {-1, 5}, {5, 1},  {-5, 1}, {2, 5},  {-2, 5}, {5, 2},  {-5, 2}, {4, 4},  {-4, 4},
      {3, 5},  {-3, 5}, {5, 3},  {-5, 3}, {0, 6},  {6, 0},  {1, 6},  {-1, 6}, {6, 1},  {-6, 1},
      {2, 6},  {-2, 6}, {6, 2},  {-6, 2}, {4, 5},  {-4, 5}, {5, 4},  {-5, 4}, {3, 6},  {-3, 6},
      {6, 3},  {-6, 3}, {0, 7},  {7, 0},  {1, 7},  {-1, 7}, {5, 5},  {-5, 5}, {7, 1},  {-7, 1},
      {4, 6},  {-4, 6}, {6, 4},  {-6, 4}, {2, 7},  {-2, 7}, {7, 2},  {-7, 2}, {3, 7},  {-3, 7},
      {7, 3},  {-7, 3}, {5, 6},  {-5, 6}, {6, 5},  {-6, 5}, {8, 0},  {4, 7},  {-4, 7}, {7, 4},
      {-7, 4}, {8, 1},  {8, 2},  {6, 6},  {-6, 6}, {8, 3},  {5, 7},  {-5, 7}, {7, 5},  {-7, 5},
      {8, 4},  {6, 7},  {-6, 7}, {7, 6},  {-7, 6}, {8, 5},  {7, 7},  {-7, 7}, {8, 6},  {8, 7}};
  if (code > 120) return code - 120;
  const int64_t distance =
      int64_t{kNear[code - 1][0]} + int64_t{kNear[code - 1][1]} * static_cast<int64_t>(width);
  return distance >= 1 ? static_cast<uint64_t>(distance) : 1;
}

// Decodes a small image of the stream (a transform's data or the entropy image: one group of
// codes, a colour cache of its own). Its pixels go to `out` when given; without it only the
// bits are read. False where libwebp refuses the image.
bool read_small_image(BitReader& bits, uint64_t width, uint64_t height,
                      std::vector<uint32_t>* out) {
  unsigned cache_bits = 0;
  if (bits.read(1) != 0) {
    cache_bits = bits.read(4);
    if (cache_bits < 1 || cache_bits > kMaxCacheBits) return false;
  }
  std::vector<uint8_t> lengths;
  PrefixCode codes[5];
  for (unsigned c = 0; c < 5; ++c) {
    if (!read_code(bits, alphabet_of(c, cache_bits), lengths, codes[c], true)) return false;
  }
  const uint64_t total = width * height;
  std::vector<uint32_t> cache(out != nullptr && cache_bits > 0 ? size_t{1} << cache_bits : 0);
  const auto keep = [&](uint32_t argb) {
    out->push_back(argb);
    if (!cache.empty()) cache[(argb * 0x1e35a7bdu) >> (32 - cache_bits)] = argb;
  };
  if (out != nullptr) {
    out->clear();
    out->reserve(static_cast<size_t>(total));
  }
  uint64_t pos = 0;
  while (pos < total) {
    const unsigned green = codes[0].decode(bits);
    if (green < kLiterals) {
      const unsigned red = codes[1].decode(bits);
      const unsigned blue = codes[2].decode(bits);
      const unsigned alpha = codes[3].decode(bits);
      if (out != nullptr) keep(alpha << 24 | red << 16 | green << 8 | blue);
      ++pos;
    } else if (green < kLiterals + kLengthCodes) {
      const uint32_t length = prefix_value(green - kLiterals, bits);
      const uint64_t distance = copy_distance(width, prefix_value(codes[4].decode(bits), bits));
      if (bits.ended() || pos < distance || total - pos < length) return false;
      if (out != nullptr) {
        for (uint32_t i = 0; i < length; ++i) keep((*out)[out->size() - distance]);
      }
      pos += length;
    } else if (green < kLiterals + kLengthCodes + (cache_bits > 0 ? 1u << cache_bits : 0)) {
      if (out != nullptr) keep(cache[green - kLiterals - kLengthCodes]);
      ++pos;
    } else {
      return false;
    }
    if (bits.ended()) return false;
  }
  return true;
}

}  // namespace

std::optional<LosslessMemory> lossless_memory(Reader& reader, uint64_t end, uint32_t width,
                                              uint32_t height, bool alpha_stream, uint64_t enough) {
  BitReader bits(reader, end);
  LosslessMemory memory;
  uint64_t xsize = width;
  const uint64_t ysize = height;
  unsigned seen = 0;
  unsigned transforms = 0;
  while (bits.read(1) != 0) {
    const unsigned type = bits.read(2);
    if ((seen & (1u << type)) != 0) return std::nullopt;
    seen |= 1u << type;
    ++transforms;
    if (type == kPredictor || type == kCrossColor) {
      const unsigned block_bits = bits.read(3) + 2;
      const uint64_t w = subsampled(xsize, block_bits), h = subsampled(ysize, block_bits);
      memory.tables = saturating_add(memory.tables, 4 * w * h);
      if (memory.tables > enough) return memory;
      if (!read_small_image(bits, w, h, nullptr)) return std::nullopt;
    } else if (type == kColorIndex) {
      const unsigned colours = bits.read(8) + 1;
      const unsigned pack_bits = colours > 16 ? 0 : colours > 4 ? 1 : colours > 2 ? 2 : 3;
      if (!read_small_image(bits, colours, 1, nullptr)) return std::nullopt;
      memory.tables += uint64_t{4} << (8 >> pack_bits);  // the palette, widened
      xsize = subsampled(xsize, pack_bits);
    }
  }
  unsigned cache_bits = 0;
  if (bits.read(1) != 0) {
    cache_bits = bits.read(4);
    if (cache_bits < 1 || cache_bits > kMaxCacheBits) return std::nullopt;
  }

  // The entropy image names the group of each block of pixels by its red and green bytes.
  uint32_t groups = 1;
  uint32_t named = 1;  // group numbers the codes are sent for
  std::vector<uint32_t> entropy;
  std::vector<bool> used;
  if (bits.read(1) != 0) {
    const unsigned block_bits = bits.read(3) + 2;
    const uint64_t w = subsampled(xsize, block_bits), h = subsampled(ysize, block_bits);
    memory.tables = saturating_add(memory.tables, 4 * w * h);
    if (memory.tables > enough) return memory;
    if (!read_small_image(bits, w, h, &entropy)) return std::nullopt;
    uint32_t top = 0;
    for (uint32_t& argb : entropy) {
      argb = (argb >> 8) & 0xffff;
      top = std::max(top, argb);
    }
    named = top + 1;
    groups = named;
    if (named > kGroupsWithoutMap || named > xsize * ysize) {
      used.assign(named, false);
      groups = 0;
      for (uint32_t g : entropy) {
        if (!used[g]) ++groups;
        used[g] = true;
      }
      memory.tables += uint64_t{4} * named;  // the map
    }
  }
  if (bits.ended()) return std::nullopt;
  const uint64_t largest_alphabet = alphabet_of(0, cache_bits);
  memory.tables += groups * (kGroupTableEntries[cache_bits] * kTableEntryBytes + kGroupRecordBytes);
  memory.tables += 4 * largest_alphabet;                            // the lengths being read
  memory.tables += cache_bits > 0 ? uint64_t{4} << cache_bits : 0;  // the colour cache

  // An alpha stream whose one transform is a colour index, without a colour cache and with
  // red, blue and alpha codes of one symbol in every group used, decodes one byte a pixel.
  const uint64_t argb = 4 * (xsize * ysize + static_cast<uint16_t>(width) + uint64_t{16} * width);
  memory.pixels = argb;
  if (!alpha_stream || transforms != 1 || seen != 1u << kColorIndex || cache_bits != 0) {
    return memory;
  }
  std::vector<uint8_t> lengths;
  PrefixCode code;
  for (uint32_t g = 0; g < named; ++g) {
    const bool counts = used.empty() || used[g];
    for (unsigned c = 0; c < 5; ++c) {
      if (!read_code(bits, alphabet_of(c, cache_bits), lengths, code, false)) return std::nullopt;
      if (counts && c >= 1 && c <= 3 && code.symbols() > 1) return memory;
    }
  }
  memory.pixels = xsize * ysize;
  return memory;
}

}  // namespace kiv::decode::detail
