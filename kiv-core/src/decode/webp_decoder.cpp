// WebP through libwebp: RGB8, or RGBA8 when the file declares alpha, decoded straight into the
// image buffer. An animated file gives its first frame, composed on the canvas by libwebpdemux.
// Only the chunks the image is decoded from are read (decode/webp_container.hpp), and what
// libwebp keeps beside the image is counted from the bitstream's own header
// (decode/webp_lossless.hpp) before anything of the image's size is allocated.
#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/byte_order.hpp"
#include "decode/formats.hpp"
#include "decode/webp_container.hpp"
#include "decode/webp_lossless.hpp"
#include "kiv/decode.hpp"

namespace kiv::decode::detail {
namespace {

using base::detail::le32;

// Header bytes of a bare bitstream gathered before giving up on finding the image's features.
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

// Reads until the features are known (or cannot be); data keeps every byte read. For a bare
// bitstream, which has no chunks to walk.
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

// What libwebp keeps beside the image while it decodes one bitstream (a still image's, or a
// frame's).
struct BitstreamMemory {
  uint64_t argb = 0;   // a lossless bitstream's ARGB copy, which is counted on its own first
  uint64_t total = 0;  // with a lossless one's prefix-code tables, or a lossy one's alpha plane
};

// A lossless image is decoded into libwebp's own ARGB buffer of the whole image (4 bytes a
// pixel, and rows of caches: one row of the last pixels and 16 of converted ones) and converted
// from there into ours; its prefix-code tables and the rest are read from the stream's header.
// A lossy image with alpha has its alpha plane decoded whole, through a lossless decoder of its
// own when the plane is compressed. Reading the headers stops once the figure passes `enough`.
// The bitstream's payload is [from, to); the alpha chunk's too, where there is one.
BitstreamMemory bitstream_memory(Reader& reader, uint64_t from, uint64_t to, bool lossless,
                                 const std::optional<WebpChunk>& alpha, uint32_t width,
                                 uint32_t height, uint64_t enough) {
  BitstreamMemory memory;
  if (lossless) {
    memory.argb = uint64_t{4} * width * (uint64_t{height} + 17);
    memory.total = memory.argb;
    // The stream goes on after its 5-byte header of signature, size and alpha hint.
    if (memory.argb <= enough && reader.seek(from + 5)) {
      const auto more = lossless_memory(reader, to, width, height, false, enough - memory.argb);
      if (more) memory.total = saturating_add(memory.total, more->tables);
    }
    return memory;
  }
  if (!alpha) return memory;
  memory.total = uint64_t{width} * height;  // the alpha plane
  uint8_t method = 0;
  constexpr uint8_t kLosslessAlpha = 1;
  if (memory.total <= enough && reader.seek(alpha->payload()) && reader.read_exact(&method, 1) &&
      (method & 3) == kLosslessAlpha) {
    const auto more =
        lossless_memory(reader, alpha->payload_end(), width, height, true, enough - memory.total);
    if (more)
      memory.total = saturating_add(memory.total, saturating_add(more->tables, more->pixels));
  }
  return memory;
}

// The same for a bare bitstream whose first bytes are data; it starts after the RIFF header
// when there is one, as libwebp reads it, and runs to the end of the file.
BitstreamMemory bare_memory(Reader& reader, const std::vector<uint8_t>& data,
                            const WebPBitstreamFeatures& features, uint64_t enough) {
  const uint64_t start = data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0 ? 12 : 0;
  return bitstream_memory(reader, start, reader.size().value_or(UINT64_MAX), features.format == 2,
                          std::nullopt, static_cast<uint32_t>(features.width),
                          static_cast<uint32_t>(features.height), enough);
}

// What libwebp keeps beside the image of the file: the bitstream's buffers, and for an
// animation the two canvases of the animation decoder before its first frame's buffers.
struct CodecMemory {
  uint64_t argb = 0;
  uint64_t total = 0;
  const char* what = "";  // what the total is named by in a refusal
};

CodecMemory codec_memory(Reader& reader, const WebpHeader& header, uint64_t enough) {
  const WebpFile& file = header.file;
  const auto width = static_cast<uint32_t>(header.features.width);
  const auto height = static_cast<uint32_t>(header.features.height);
  CodecMemory memory;
  if (file.animated()) {
    const uint64_t canvases = 2 * uint64_t{4} * width * height;
    memory.total = canvases;
    memory.what = "the animation decoder's two canvases and the first frame's decoding buffers";
    if (!file.first_frame || canvases > enough) return memory;
    const auto chunks = webp_frame_chunks(reader, *file.first_frame);
    const auto info = chunks ? webp_bitstream_info(reader, chunks->bitstream) : std::nullopt;
    if (!info) return memory;
    const BitstreamMemory frame = bitstream_memory(
        reader, chunks->bitstream.payload(), chunks->bitstream.payload_end(), info->lossless,
        chunks->alpha, info->width, info->height, enough - canvases);
    memory.total = saturating_add(memory.total, frame.total);
    return memory;
  }
  if (!file.bitstream || header.features.format == 0) return memory;
  const BitstreamMemory still =
      bitstream_memory(reader, file.bitstream->payload(), file.bitstream->payload_end(),
                       file.lossless, file.alpha, width, height, enough);
  memory.argb = still.argb;
  memory.total = still.total;
  memory.what = file.lossless ? "the WebP decoder's ARGB copy and prefix-code tables"
                              : "the WebP decoder's alpha plane";
  return memory;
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

// A still image decoded from data (its chunks, or a bare bitstream) into the image's pixels.
PResult<Image> decode_still(const std::vector<uint8_t>& data, Image image, bool alpha) {
  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config)) return PipelineError::codec("libwebp version mismatch");
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.pixels.data();
  config.output.u.RGBA.stride = static_cast<int>(image.row_bytes());
  config.output.u.RGBA.size = image.pixels.size();
  const VP8StatusCode decoded = WebPDecode(data.data(), data.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (decoded != VP8_STATUS_OK) return PipelineError::codec(status_text(decoded));
  return image;
}

// A file libwebp reads as a bare bitstream, without chunks: read whole, up to a bound.
PResult<Image> decode_bare(Reader& reader, uint64_t limit) {
  std::vector<uint8_t> data;
  WebPBitstreamFeatures features;
  if (!reader.seek(0)) return read_failure(reader, status_text(VP8_STATUS_NOT_ENOUGH_DATA));
  const VP8StatusCode status = read_features(reader, data, features);
  if (status != VP8_STATUS_OK) return read_failure(reader, status_text(status));
  const PixelLayout layout = features.has_alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
  const auto width = static_cast<uint32_t>(features.width);
  const auto height = static_cast<uint32_t>(features.height);
  const uint64_t ours = image_byte_size(width, height, layout).value_or(UINT64_MAX);
  const uint64_t file_end = reader.size().value_or(UINT64_MAX);
  const BitstreamMemory memory =
      ours <= limit ? bare_memory(reader, data, features, limit - ours) : BitstreamMemory{};
  if (auto refused = codec_limit_error(width, height, layout, memory.argb,
                                       "the WebP decoder's ARGB copy", limit)) {
    return std::move(*refused);
  }
  if (auto refused =
          codec_limit_error(width, height, layout, memory.total,
                            "the WebP decoder's ARGB copy and prefix-code tables", limit)) {
    return std::move(*refused);
  }
  auto image = allocate_image(width, height, layout, limit);
  if (!image) return image;

  // The rest of the file, up to the end the RIFF header gives (a file without RIFF header is
  // read to its end). Compressed data beyond twice the pixel limit cannot belong to an image
  // within it; a giant file is not read into memory whole.
  uint64_t wanted = UINT64_MAX;
  if (data.size() >= 12 && std::memcmp(data.data(), "RIFF", 4) == 0) {
    wanted = uint64_t{le32(data.data() + 4)} + 8;
    if (wanted > file_end) return PipelineError::codec(status_text(VP8_STATUS_NOT_ENOUGH_DATA));
  }
  wanted = std::min<uint64_t>(wanted, 2 * limit + (16u << 20));
  if (!reader.seek(data.size())) return read_failure(reader, {});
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
  return decode_still(data, std::move(image).value(), features.has_alpha != 0);
}

}  // namespace

PResult<Image> decode_webp(Reader& reader, uint64_t limit) {
  const WebpHeader header = read_webp_header(reader);
  if (!header.chunked) return decode_bare(reader, limit);
  if (header.status != VP8_STATUS_OK) return read_failure(reader, status_text(header.status));
  const WebPBitstreamFeatures& features = header.features;
  const WebpFile& file = header.file;
  const PixelLayout layout = features.has_alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
  const auto width = static_cast<uint32_t>(features.width);
  const auto height = static_cast<uint32_t>(features.height);
  const auto ours = image_byte_size(width, height, layout);
  const CodecMemory memory =
      ours && *ours <= limit ? codec_memory(reader, header, limit - *ours) : CodecMemory{};
  if (file.animated()) {
    // The animation decoder keeps the frame being composed and the previous one, both RGBA.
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
  if (auto refused = codec_limit_error(width, height, layout, memory.argb,
                                       "the WebP decoder's ARGB copy", limit)) {
    return std::move(*refused);
  }
  if (auto refused = codec_limit_error(width, height, layout, memory.total, memory.what, limit)) {
    return std::move(*refused);
  }
  auto image = allocate_image(width, height, layout, limit);
  if (!image) return image;

  // A header claiming more than the file holds is one of a file cut short, which libwebp
  // refuses once it has it all; it is refused here before the claim is read.
  const auto file_size = reader.size();
  if (file_size && file.riff_end > *file_size) {
    return PipelineError::codec(file.animated() ? "invalid animated WebP file"
                                                : status_text(VP8_STATUS_NOT_ENOUGH_DATA));
  }
  // Only the chunks the image is decoded from are read: metadata and unknown chunks, and an
  // animation's later frames, stay in the file.
  std::vector<uint8_t> data;
  if (file.animated()) {
    const auto first_end =
        file.anim && file.first_frame ? webp_animation_first_frame_end(reader, file) : std::nullopt;
    if (!first_end || !read_webp_first_frame(reader, file, *first_end, data)) {
      return read_failure(reader, "invalid animated WebP file");
    }
    return first_frame(data, std::move(image).value());
  }
  // Compressed data beyond twice the pixel limit cannot belong to an image within it.
  const uint64_t most = 2 * limit + (16u << 20);
  if (!file.bitstream || file.bitstream->size > most ||
      !read_webp_still_image(reader, file, most, data)) {
    return read_failure(reader, status_text(VP8_STATUS_NOT_ENOUGH_DATA));
  }
  return decode_still(data, std::move(image).value(), features.has_alpha != 0);
}

std::optional<HeaderInfo> webp_header(Reader& reader) {
  const WebpHeader header = read_webp_header(reader);
  WebPBitstreamFeatures features = header.features;
  uint64_t codec_bytes = 0;
  if (!header.chunked) {
    std::vector<uint8_t> data;
    if (!reader.seek(0) || read_features(reader, data, features) != VP8_STATUS_OK) {
      return std::nullopt;
    }
    codec_bytes = bare_memory(reader, data, features, kDecodeLimitBytes).total;
  } else if (header.status != VP8_STATUS_OK) {
    return std::nullopt;
  } else {
    codec_bytes = codec_memory(reader, header, kDecodeLimitBytes).total;
  }
  return HeaderInfo{{static_cast<uint32_t>(features.width), static_cast<uint32_t>(features.height)},
                    codec_bytes};
}

}  // namespace kiv::decode::detail
