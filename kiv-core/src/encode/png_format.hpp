// The PNG file format as both PNG writers use it: the signature, chunks with their CRC, the row
// filters and the choosers that pick one per row, and a per-thread libdeflate compressor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/byte_order.hpp"

struct libdeflate_compressor;

namespace kiv::encode::detail::png {

inline constexpr const auto& kSignature = base::detail::kPngSignature;
// The most data one chunk holds: 2^31 - 1 bytes.
inline constexpr size_t kMaxChunkData = 0x7fffffffu;

// The five filter types: none, sub, up, average, paeth.
inline constexpr unsigned kFilterTypes = 5;

// Writes row `cur` filtered with `type` to out (n bytes); `prev` is the previous raw row (zeros
// for the first) and bpp the byte distance the filters look back over (1, 2, 3, 4, 6 or 8).
void apply_filter(unsigned type, const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp,
                  uint8_t* out);

// The filter type whose residuals, read as signed bytes, have the smallest sum of magnitudes
// (the lowest type on a tie). Only the sums are computed.
unsigned choose_min_sum(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp);

// The filter type whose residuals have the smallest byte-histogram entropy (the lowest type on a
// tie). trial holds kFilterTypes * n bytes and keeps every type's residuals, row after row.
unsigned choose_min_entropy(const uint8_t* cur, const uint8_t* prev, size_t n, size_t bpp,
                            uint8_t* trial);

// The CRC a chunk ends with: over its type and its `length` bytes of data, which follow.
uint32_t chunk_crc(const uint8_t* type_and_data, size_t length);
// Appends one chunk: length, type, data, CRC of type and data.
void append_chunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data,
                  size_t length);
// Appends the IHDR chunk of a non-interlaced image.
void append_ihdr(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint8_t bit_depth,
                 uint8_t color_type);
// Appends a zlib stream as IDAT chunks of at most kMaxChunkData bytes (one chunk at least).
void append_idat(std::vector<uint8_t>& out, std::span<const uint8_t> zlib_stream);
// Appends the IEND chunk.
void append_iend(std::vector<uint8_t>& out);
// The bytes the chunks of one stream take beside the stream itself.
size_t idat_overhead(size_t stream_size);

// This thread's compressor for a libdeflate level (1..12), kept for the thread's life: making
// one costs more than compressing a thumbnail. Nothing for another level or when memory runs
// out.
libdeflate_compressor* compressor_for(int level);

}  // namespace kiv::encode::detail::png
