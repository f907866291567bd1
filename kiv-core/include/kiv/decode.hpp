// Decoding image files by extension, EXIF orientation, rotation and header-only sizes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "kiv/error.hpp"
#include "kiv/file_input.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// The decode limit: width x height x bytes per pixel of the decoded layout, and the whole-image
// buffers the codec library keeps for itself beside it, may be at most this.
inline constexpr uint64_t kDecodeLimitBytes = 512ull * 1024 * 1024;

// Decodes the file by its extension (ASCII case ignored, content never sniffed: every extension of
// the format table, kiv/formats.hpp) into the decoder's own layout, without applying any
// orientation, under kDecodeLimitBytes. The file is read through an 8 KiB buffer. Every failure
// is an ImageCodec error; a file that cannot be opened carries the OS text, "... (os error N)".
// Safe to call from many threads at once.
PResult<Image> decode_image(const std::string& path);
// The same for a file named in a folder held open; the format by the name's extension.
PResult<Image> decode_image(const InputFile& file);

// Decodes, then, when auto_orient is true, turns the image upright by its EXIF Orientation
// (an unreadable or absent EXIF block leaves the image as decoded). The file is opened once:
// the orientation is read from the file the pixels came from.
PResult<Image> load_image_oriented(const std::string& path, bool auto_orient);
PResult<Image> load_image_oriented(const InputFile& file, bool auto_orient);

// The EXIF Orientation value (1..8) of the file (tag 274 of IFD0, type BYTE, SHORT or LONG),
// found in a JPEG, PNG, WebP, TIFF or HEIF container by its first bytes; nothing for any other
// value, a missing or damaged block, or a file that cannot be read.
std::optional<uint16_t> read_exif_orientation(const std::string& path);

// Rotates or flips; takes the image over and returns the result, in the same layout. Flips and
// the half turn work in place; quarter turns write a new buffer of the same size, and fail with
// allocation_error naming the turned size when even that cannot be had.
PResult<Image> rotate_image(Image image, Rotation rotation);

// Applies the transform of an EXIF Orientation value (1 and unknown values change nothing);
// 5 and 7, the diagonal flips, are done in one pass. Fails as rotate_image does.
PResult<Image> apply_orientation(Image image, uint16_t orientation);

// Width and height from the file's header, chosen by extension, without decoding pixels (as
// stored: no orientation applied); nothing on any failure.
std::optional<std::pair<uint32_t, uint32_t>> read_image_size(const std::string& path);

// The same, with the memory the codec library will keep for itself while decoding the file,
// beside the decoded image: the coefficient arrays of a JPEG in several scans (progressive),
// the ARGB copy and prefix-code tables of a lossless WebP, the alpha plane of a lossy one, an
// animated WebP's canvases and first frame, libpng's row buffers; 0 for the others.
// decode_image counts it in its limit.
struct ImageHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint64_t codec_bytes = 0;
};
std::optional<ImageHeader> read_image_header(const std::string& path);

}  // namespace kiv
