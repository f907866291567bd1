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

// jpeg, png, webp, bmp, gif or tiff from the path's extension (ASCII case ignored), or nothing.
std::optional<OutputFormat> format_from_extension(const std::string& path);

// The format to write: the options' format, or for keeporiginal/absent the output's extension;
// UnsupportedFormat with the extension, or "(none)".
PResult<OutputFormat> resolve_output_format(const SaveOptions& save, const std::string& output_path);

// Encodes and writes the image to the path (creating missing parent folders). The file is
// written to a temporary file beside it and renamed over the output only when complete, so a
// failed encode never destroys an existing file.
Status save_image(const Image& image, const std::string& output_path, const SaveOptions& save);

// The encoders into memory, in the file layouts the program writes.
PResult<std::vector<uint8_t>> encode_jpeg(const Image& image, uint8_t quality);
enum class PngCompression : uint8_t { fast, standard, best };
PResult<std::vector<uint8_t>> encode_png(const Image& image, PngCompression compression);
PResult<std::vector<uint8_t>> encode_webp_lossless(const Image& image);
PResult<std::vector<uint8_t>> encode_bmp(const Image& image);
PResult<std::vector<uint8_t>> encode_gif(const Image& image);
PResult<std::vector<uint8_t>> encode_tiff(const Image& image);
// A fast PNG in the image's own layout (8- or 16-bit grey, grey+alpha, RGB, RGBA); thumbnails.
PResult<std::vector<uint8_t>> encode_png_own_layout(const Image& image);

// Writes bytes to the path through a temporary file and a rename, creating missing parent
// folders; Io errors carry the folder's or the file's path.
Status write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace kiv
