// WebP through libwebp: RGB8, or RGBA8 when the file declares alpha, decoded straight into the
// image buffer. Animated files are refused with a codec error.
#include <webp/decode.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "decode/formats.hpp"

namespace kiv::decode {
namespace {

// Header bytes gathered before giving up on finding the image's features: metadata chunks
// (an ICC profile) may stand before the image data.
constexpr size_t kMaxHeaderBytes = 64u << 20;

const char* status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "invalid WebP bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED: return "WebP decoding suspended";
    case VP8_STATUS_USER_ABORT: return "WebP decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the WebP file ends early";
    default: return "WebP decoding failed";
  }
}

uint32_t le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Reads until the features are known (or cannot be); data keeps every byte read.
VP8StatusCode read_features(Reader& reader, std::vector<uint8_t>& data,
                            WebPBitstreamFeatures& features) {
  VP8StatusCode status = VP8_STATUS_NOT_ENOUGH_DATA;
  while (status == VP8_STATUS_NOT_ENOUGH_DATA && data.size() < kMaxHeaderBytes) {
    const size_t old = data.size();
    data.resize(old + FileReader::kBufferSize);
    const size_t n = reader.read(data.data() + old, FileReader::kBufferSize);
    data.resize(old + n);
    status = WebPGetFeatures(data.data(), data.size(), &features);
    if (n == 0) break;
  }
  return status;
}

}  // namespace

PResult<Image> decode_webp(Reader& reader, uint64_t limit) {
  std::vector<uint8_t> data;
  WebPBitstreamFeatures features;
  const VP8StatusCode status = read_features(reader, data, features);
  if (status != VP8_STATUS_OK) return read_failure(reader, status_text(status));
  if (features.has_animation) {
    return PipelineError::codec("animated WebP files are not supported");
  }
  const PixelLayout layout = features.has_alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
  auto image = allocate_image(static_cast<uint32_t>(features.width),
                              static_cast<uint32_t>(features.height), layout, limit);
  if (!image) return image;

  // The rest of the file, up to the end the RIFF header gives (a simple file without RIFF
  // header is read to its end).
  uint64_t wanted = UINT64_MAX;
  if (data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0) {
    wanted = uint64_t{le32(data.data() + 4)} + 8;
  }
  // Compressed data beyond twice the pixel limit cannot belong to an image within it; a giant
  // file is not read into memory whole.
  wanted = std::min<uint64_t>(wanted, 2 * limit + (16u << 20));
  while (data.size() < wanted) {
    const size_t old = data.size();
    const size_t step = std::max<size_t>(FileReader::kBufferSize, old / 2);
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(step, wanted - old));
    data.resize(old + chunk);
    const size_t n = reader.read(data.data() + old, chunk);
    data.resize(old + n);
    if (n == 0) break;
  }
  if (reader.error_number() != 0) return read_failure(reader, {});

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return PipelineError::codec("libwebp version mismatch");
  config.output.colorspace = features.has_alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image->pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(image->row_bytes());
  config.output.u.RGBA.size = image->pixels.size();
  const VP8StatusCode decoded = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) return PipelineError::codec(status_text(decoded));
  return image;
}

std::optional<Size> webp_size(Reader& reader) {
  std::vector<uint8_t> data;
  WebPBitstreamFeatures features;
  if (read_features(reader, data, features) != VP8_STATUS_OK) return std::nullopt;
  return Size{static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height)};
}

}  // namespace kiv::decode
