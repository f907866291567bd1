// The decoder adapters (one source file per codec library) and what they share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "decode/reader.hpp"
#include "kiv/decode.hpp"
#include "kiv/error.hpp"
#include "kiv/formats.hpp"
#include "kiv/image.hpp"

namespace kiv::decode::detail {

// The decoder column of the format table (kiv/formats.hpp).
using Format = kiv::Decoder;

using Size = std::pair<uint32_t, uint32_t>;

// What a header tells before decoding: the size, and the memory the codec library keeps for
// itself while it decodes, beside the image (0 where it keeps no whole-image buffer).
struct HeaderInfo {
  Size size;
  uint64_t codec_bytes = 0;
};

// a + b, or UINT64_MAX where the sum would not fit: for adding up memory figures.
inline uint64_t saturating_add(uint64_t a, uint64_t b) {
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

// The decoder for a path's extension (ASCII case ignored), from the format table, or nothing.
std::optional<Format> format_from_path(std::string_view path);

// A fresh image of the given size and layout whose pixel bytes are at most limit; the size is
// computed with checked arithmetic before anything is allocated. Fails with a codec error.
// zeroed asks for every byte 0, for decoders that may leave pixels unwritten.
PResult<Image> allocate_image(uint32_t width, uint32_t height, PixelLayout layout, uint64_t limit,
                              bool zeroed = false);
// The codec error for an image that would need more than limit bytes.
PipelineError limit_error(uint32_t width, uint32_t height, PixelLayout layout, uint64_t limit);
// The codec error for an image whose pixels fit the limit but not beside the codec_bytes the
// codec library keeps for itself (named by `what`); nothing when both fit, or when the pixels
// alone do not (allocate_image refuses them with its own text).
std::optional<PipelineError> codec_limit_error(uint32_t width, uint32_t height, PixelLayout layout,
                                               uint64_t codec_bytes, const char* what,
                                               uint64_t limit);
// The codec error for a failure while reading: the OS error text when the reader met one,
// otherwise the decoder's own message.
PipelineError read_failure(const Reader& reader, std::string message);

// Each adapter decodes the whole stream into its native layout under the byte limit, and reads
// the size from the header alone. No adapter keeps state between calls, so all are safe to call
// from many threads at once.
PResult<Image> decode_jpeg(Reader& reader, uint64_t limit);
PResult<Image> decode_png(Reader& reader, uint64_t limit);
PResult<Image> decode_webp(Reader& reader, uint64_t limit);
PResult<Image> decode_gif(Reader& reader, uint64_t limit);
PResult<Image> decode_bmp(Reader& reader, uint64_t limit);
PResult<Image> decode_tiff(Reader& reader, uint64_t limit);

std::optional<HeaderInfo> jpeg_header(Reader& reader);
std::optional<HeaderInfo> png_header(Reader& reader);
std::optional<HeaderInfo> webp_header(Reader& reader);
std::optional<Size> gif_size(Reader& reader);
std::optional<Size> bmp_size(Reader& reader);
std::optional<HeaderInfo> tiff_header(Reader& reader);

// The header of an adapter that reads the size alone: its codec keeps no whole-image buffer.
template <std::optional<Size> (*read_size)(Reader&)>
std::optional<HeaderInfo> size_only(Reader& reader) {
  const auto size = read_size(reader);
  if (!size) return std::nullopt;
  return HeaderInfo{*size, 0};
}

// The adapter of each row of the format table (kiv/formats.hpp), in its order.
struct DecoderEntry {
  Format format;
  PResult<Image> (*decode)(Reader& reader, uint64_t limit);
  std::optional<HeaderInfo> (*header)(Reader& reader);
};
// One row a line, as the format table has them.
// clang-format off
inline constexpr DecoderEntry kDecoders[] = {
    {Format::jpeg, decode_jpeg, jpeg_header},
    {Format::png, decode_png, png_header},
    {Format::webp, decode_webp, webp_header},
    {Format::bmp, decode_bmp, size_only<bmp_size>},
    {Format::gif, decode_gif, size_only<gif_size>},
    {Format::tiff, decode_tiff, tiff_header},
};
// clang-format on
static_assert(base::detail::one_entry_per_row(kDecoders), "one decoder per format, in row order");

PResult<Image> decode_format(Format format, Reader& reader, uint64_t limit);
std::optional<HeaderInfo> format_header(Format format, Reader& reader);

// The EXIF Orientation (tag 274 of IFD0) of the file behind the reader, whatever its container;
// nothing when the container is unknown, the block is missing or damaged, or the field is not a
// BYTE, SHORT or LONG with at least one value. Values outside 1..8 are given as they are.
std::optional<uint32_t> exif_orientation(Reader& reader);

}  // namespace kiv::decode::detail
