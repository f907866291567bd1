/*
 * Four encoder entry points that take an image and produce no bytes, each returning a codec error
 * that names its format as not yet available.
 */
#include "kiv/encode.hpp"
namespace kiv {
PResult<std::vector<uint8_t>> encode_webp_lossless(const Image&) { return PipelineError::codec("WebP encoding is not available yet"); }
PResult<std::vector<uint8_t>> encode_bmp(const Image&) { return PipelineError::codec("BMP encoding is not available yet"); }
PResult<std::vector<uint8_t>> encode_gif(const Image&) { return PipelineError::codec("GIF encoding is not available yet"); }
PResult<std::vector<uint8_t>> encode_tiff(const Image&) { return PipelineError::codec("TIFF encoding is not available yet"); }
}  // namespace kiv
