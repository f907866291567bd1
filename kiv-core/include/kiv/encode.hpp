// Encoding and saving by format, and the format's resolution from options and extension.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// Default JPEG quality when the options carry none, and the PNG level likewise.
inline constexpr uint8_t kDefaultJpegQuality = 85;
inline constexpr uint8_t kDefaultPngLevel = 6;
// The largest side SOF0 can describe; wider or taller images are refused before encoding.
inline constexpr uint32_t kMaxJpegSide = 65535;

// The output format of the path's extension when the format table lists it (kiv/formats.hpp;
// ASCII case ignored), or nothing.
std::optional<OutputFormat> format_from_extension(const std::string& path);

// The format to write: the options' format, or for keeporiginal/absent the output's extension;
// UnsupportedFormat with the extension as written (case kept, empty for a trailing dot), or
// "(none)" when the path has no extension.
PResult<OutputFormat> resolve_output_format(const SaveOptions& save,
                                            const std::string& output_path);

// Encodes and writes the image to the path: creates missing parent folders, resolves the
// format, encodes in memory and only then writes. The file is written to a temporary file
// beside it and renamed over the output when complete, so a failed encode or write never
// destroys an existing file and leaves no new file behind.
Status save_image(const Image& image, const std::string& output_path, const SaveOptions& save);
// save_image up to its write, after its folders: the format resolved and the file's bytes
// encoded, for a caller that makes the folders and publishes the bytes itself.
PResult<std::vector<uint8_t>> encode_for_output(const Image& image, const std::string& output_path,
                                                const SaveOptions& save);

// The encoders into memory, in the file layouts the program writes. Every failure is an
// ImageCodec error; none of them writes anything to disk.

// Baseline JPEG, 4:4:4, JFIF 1.02, the standard tables scaled by the quality (0 is used as 1,
// above 100 as 100). Any layout: converted to RGB8, alpha dropped (not blended).
PResult<std::vector<uint8_t>> encode_jpeg(const Image& image, uint8_t quality);

enum class PngCompression : uint8_t { fast, standard, best };
// The setting of a png_compression level: 0-2 fast, 3-6 standard (deflate 6), 7-255 best (9).
PngCompression png_compression_for_level(uint8_t level);
// 8-bit PNG with IHDR, IDAT, IEND only: colour type 6 for layouts with alpha (RGBA8), else 2
// (RGB8); other layouts are converted. Adaptive row filtering.
PResult<std::vector<uint8_t>> encode_png(const Image& image, PngCompression compression);
// Lossless WebP in the simple RIFF/WEBP/VP8L container, pixel-exact (colours under fully
// transparent pixels are kept): RGBA8 for layouts with alpha, else RGB8. Sides up to 16383.
PResult<std::vector<uint8_t>> encode_webp_lossless(const Image& image);
// BMP: grey as 8-bit palette images, RGB as 24-bit (BITMAPINFOHEADER), RGBA as 32-bit
// (BITMAPV4HEADER); 16-bit and float are first brought to 8 bits.
PResult<std::vector<uint8_t>> encode_bmp(const Image& image);
// One-frame GIF of an RGB8 or RGBA8 image, colours reduced to one palette; other layouts
// are refused.
PResult<std::vector<uint8_t>> encode_gif(const Image& image);
// TIFF in the image's own layout and depth (float as IEEE samples, unassociated alpha);
// grey with alpha is refused.
PResult<std::vector<uint8_t>> encode_tiff(const Image& image);
// A fast PNG in the image's own layout (8- or 16-bit grey, grey+alpha, RGB, RGBA); thumbnails.
// Layouts PNG cannot hold (float) are refused.
PResult<std::vector<uint8_t>> encode_png_own_layout(const Image& image);
// Whether encode_png_own_layout writes the layout as it is: every one but float.
constexpr bool png_holds_layout(PixelLayout layout) { return bytes_per_sample(layout) != 4; }

// Encodes the image in the given format (not keeporiginal) with the options' quality and PNG
// level, into memory.
PResult<std::vector<uint8_t>> encode_image(const Image& image, OutputFormat format,
                                           const SaveOptions& save);

}  // namespace kiv
