// What libwebp's lossless decoder allocates for a VP8L stream beside the image it decodes, read
// from the stream's own header: the prefix-code tables of every group the entropy image names,
// the entropy image, the transforms' data, the colour cache and the decoder's pixel buffer.
#pragma once

#include <cstdint>
#include <optional>

#include "decode/reader.hpp"

namespace kiv::decode::detail {

struct LosslessMemory {
  // The prefix-code tables and group records, the entropy image and its group map, the
  // transforms' data and the colour cache.
  uint64_t tables = 0;
  // The decoder's own pixel buffer: ARGB with its rows of caches, or one byte a pixel for an
  // alpha stream whose only transform is a colour index.
  uint64_t pixels = 0;
};

// Reads the stream that starts at the reader's position and ends at `end` (after the five
// bytes of a VP8L chunk's own header, or after an ALPH chunk's first byte for an alpha stream)
// as the decoder does, up to the end of its prefix codes, for an image of width x height.
// Once the figure passes `enough` the reading stops and the figure so far is given. Nothing
// when the header is damaged or cut, which libwebp refuses on its own.
std::optional<LosslessMemory> lossless_memory(Reader& reader, uint64_t end, uint32_t width,
                                              uint32_t height, bool alpha_stream, uint64_t enough);

}  // namespace kiv::decode::detail
