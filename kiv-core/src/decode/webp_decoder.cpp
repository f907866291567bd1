// WebP through libwebp: RGB8, or RGBA8 when the file declares alpha, decoded straight into the
// image buffer. An animated file gives its first frame, composed on the canvas by libwebpdemux.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_order.hpp"
#include "decode/formats.hpp"

namespace kiv::decode::detail {
namespace {

using base::detail::le32;

// Header bytes gathered before giving up on finding the image's features: metadata chunks
// (an ICC profile) may stand before the image data.
constexpr size_t kMaxHeaderBytes = 64u << 20;

const char* status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "invalid WebP bitstream";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported WebP feature";
    case VP8_STATUS_SUSPENDED:
      return "WebP decoding suspended";
    case VP8_STATUS_USER_ABORT:
      return "WebP decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "the WebP file ends early";
    default:
      return "WebP decoding failed";
  }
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

// A still lossless image is decoded into libwebp's own ARGB buffer of the whole image (4 bytes a
// pixel, and rows of caches: one row of the last pixels and 16 of converted ones) and converted
// from there into ours.
uint64_t lossless_argb_bytes(const WebPBitstreamFeatures& features) {
  if (features.format != 2 || features.has_animation) return 0;
  return uint64_t{4} * static_cast<uint32_t>(features.width) *
         (uint64_t{static_cast<uint32_t>(features.height)} + 17);
}

// The first frame of an animation, as the canvas shows it (the canvas size was checked against
// the limit already, counting the two RGBA canvases libwebpdemux allocates besides ours).
PResult<Image> first_frame(const std::vector<uint8_t>& data, Image image) {
  WebPAnimDecoderOptions options;
  if (!WebPAnimDecoderOptionsInit(&options))
    return PipelineError::codec("libwebp version mismatch");
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  const WebPData webp{data.data(), data.size()};
  WebPAnimDecoder* decoder = WebPAnimDecoderNew(&webp, &options);
  if (decoder == nullptr) return PipelineError::codec("invalid animated WebP file");
  WebPAnimInfo info;
  uint8_t* canvas = nullptr;
  int timestamp = 0;
  const bool ok = WebPAnimDecoderGetInfo(decoder, &info) && info.canvas_width == image.width &&
                  info.canvas_height == image.height &&
                  WebPAnimDecoderGetNext(decoder, &canvas, &timestamp) && canvas != nullptr;
  if (ok) {
    const size_t n = size_t{image.width} * image.height;
    uint8_t* out = image.pixels.data();
    if (image.layout == PixelLayout::rgba8) {
      std::memcpy(out, canvas, n * 4);
    } else {
      for (size_t i = 0; i < n; ++i) {
        out[i * 3] = canvas[i * 4];
        out[i * 3 + 1] = canvas[i * 4 + 1];
        out[i * 3 + 2] = canvas[i * 4 + 2];
      }
    }
  }
  WebPAnimDecoderDelete(decoder);
  if (!ok)
    return PipelineError::codec("the first frame of the animated WebP file cannot be decoded");
  return image;
}

}  // namespace

PResult<Image> decode_webp(Reader& reader, uint64_t limit) {
  std::vector<uint8_t> data;
  WebPBitstreamFeatures features;
  const VP8StatusCode status = read_features(reader, data, features);
  if (status != VP8_STATUS_OK) return read_failure(reader, status_text(status));
  const PixelLayout layout = features.has_alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
  const auto width = static_cast<uint32_t>(features.width);
  const auto height = static_cast<uint32_t>(features.height);
  if (features.has_animation) {
    // The animation decoder keeps the frame being composed and the previous one, both RGBA.
    const auto ours = image_byte_size(width, height, layout);
    const auto canvas = image_byte_size(width, height, PixelLayout::rgba8);
    if (!ours || !canvas || *ours + 2 * *canvas > limit) {
      const std::string need =
          ours && canvas ? std::to_string(*ours + 2 * *canvas) + " bytes" : "more than 2^64 bytes";
      return PipelineError::codec("animated image of " + std::to_string(width) + " x " +
                                  std::to_string(height) + " pixels needs " + need +
                                  " with the animation decoder's two canvases, more than the "
                                  "decoding limit of " +
                                  std::to_string(limit) + " bytes");
    }
  }
  if (auto refused = codec_limit_error(width, height, layout, lossless_argb_bytes(features),
                                       "the WebP decoder's ARGB copy", limit)) {
    return std::move(*refused);
  }
  auto image = allocate_image(width, height, layout, limit);
  if (!image) return image;

  // The rest of the file, up to the end the RIFF header gives (a simple file without RIFF
  // header is read to its end).
  uint64_t wanted = UINT64_MAX;
  if (data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0) {
    wanted = uint64_t{le32(data.data() + 4)} + 8;
    // A header claiming more than the file holds is one of a file cut short, which libwebp
    // refuses once it has it all; it is refused here before the claim is read.
    const auto file_size = reader.size();
    if (file_size && wanted > *file_size) {
      return PipelineError::codec(features.has_animation ? "invalid animated WebP file"
                                                         : status_text(VP8_STATUS_NOT_ENOUGH_DATA));
    }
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
  if (features.has_animation) return first_frame(data, std::move(image).value());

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

std::optional<HeaderInfo> webp_header(Reader& reader) {
  std::vector<uint8_t> data;
  WebPBitstreamFeatures features;
  if (read_features(reader, data, features) != VP8_STATUS_OK) return std::nullopt;
  return HeaderInfo{{static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height)},
                    lossless_argb_bytes(features)};
}

}  // namespace kiv::decode::detail
