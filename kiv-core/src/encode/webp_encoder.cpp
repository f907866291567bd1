// Lossless WebP through libwebp's advanced API, wrapped in the simple RIFF/WEBP/VP8L container.
#include <cstring>
#include <string>

#include <webp/encode.h>

#include "encode/encode_common.hpp"
#include "kiv/encode.hpp"

namespace kiv {

namespace {

// Turns each libwebp error code into the phrase appended after "WebP encoding failed: ". Any code
// not listed here falls to "unknown error".
const char* webp_error_text(WebPEncodingError code) {
  switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory while flushing the bitstream";
    case VP8_ENC_ERROR_NULL_PARAMETER:
      return "a required parameter is missing";
    case VP8_ENC_ERROR_INVALID_CONFIGURATION:
      return "invalid configuration";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "bad picture dimensions";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
      return "partition 0 is too big";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "a partition is too big";
    case VP8_ENC_ERROR_BAD_WRITE:
      return "the picture could not be written";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "the file would be bigger than 4 GiB";
    case VP8_ENC_ERROR_USER_ABORT:
      return "encoding aborted";
    default:
      return "unknown error";
  }
}

// Frees the picture's pixel buffers on every exit, including early returns after a failed import
// or encode.
struct PictureGuard {
  WebPPicture* picture;
  ~PictureGuard() { WebPPictureFree(picture); }
};
// Frees the memory writer's output buffer on every exit. Because of that, the bytes are copied
// into the result vector before returning.
struct WriterGuard {
  WebPMemoryWriter* writer;
  ~WriterGuard() { WebPMemoryWriterClear(writer); }
};

}  // namespace

// Rejects a zero or oversized side before any conversion or allocation. For example, a 0 x 50
// image fails here, and the message names both sides and the limit.
PResult<std::vector<uint8_t>> encode_webp_lossless(const Image& image) {
  using namespace encode::detail;
  if (image.width < 1 || image.height < 1 || image.width > WEBP_MAX_DIMENSION ||
      image.height > WEBP_MAX_DIMENSION) {
    return PipelineError::codec("Invalid image size (" + std::to_string(image.width) + " x " +
                                std::to_string(image.height) +
                                ") to encode as WebP: width and height must be >= 1 and <= " +
                                std::to_string(WEBP_MAX_DIMENSION));
  }
  if (!pixels_complete(image)) return incomplete_pixels("WebP");

  return guard_allocation("WebP", [&]() -> PResult<std::vector<uint8_t>> {
    const bool alpha = has_alpha(image.layout);
    const PixelLayout target = alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
    // source points at the caller's image unless a conversion is needed, so an image already in
    // the target layout is never copied.
    const Image* source = &image;
    Image converted;
    if (image.layout != target) {
      auto made = alpha ? to_rgba8(image) : to_rgb8(image);
      if (!made) return made.error();
      converted = std::move(made).value();
      source = &converted;
    }

    WebPConfig config;
    // WebPConfigInit returns false when the linked libwebp does not match the header's ABI
    // version.
    if (!WebPConfigInit(&config)) return PipelineError::codec("WebP library version mismatch");
    config.lossless = 1;
    // Without `exact` the encoder rewrites the colour of fully transparent pixels.
    config.exact = 1;
    if (!WebPValidateConfig(&config)) return PipelineError::codec("invalid WebP configuration");

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return PipelineError::codec("WebP library version mismatch");
    PictureGuard picture_guard{&picture};
    // use_argb selects the ARGB picture buffer, which is the form the lossless encoder works on.
    picture.use_argb = 1;
    // The casts to int cannot overflow, because both sides were checked against WEBP_MAX_DIMENSION
    // above.
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    const int stride = static_cast<int>(source->row_bytes());
    const int imported = alpha ? WebPPictureImportRGBA(&picture, source->pixels.data(), stride)
                               : WebPPictureImportRGB(&picture, source->pixels.data(), stride);
    // Import copies the pixels into buffers the picture owns, so a failure here is an allocation
    // failure.
    if (!imported) return PipelineError::codec("WebP encoding failed: out of memory");
    // The converted copy is released once imported, so only the picture's own buffer stays alive
    // during the encode.
    converted = Image{};

    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    WriterGuard writer_guard{&writer};
    // WebPMemoryWrite appends each chunk the encoder produces to the writer's growing buffer. Both
    // buffers are freed by the guards on every return.
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    if (!WebPEncode(&config, &picture)) {
      return PipelineError::codec(std::string("WebP encoding failed: ") +
                                  webp_error_text(picture.error_code));
    }

    // The encoder's file is RIFF, size, WEBP, VP8L, payload length, payload, pad byte. The
    // container is rebuilt from the payload so that nothing else can slip in.
    const uint8_t* data = writer.mem;
    const size_t size = writer.size;
    // 20 bytes are the 12-byte RIFF header (RIFF, size, WEBP) plus the 8-byte chunk header (VP8L,
    // length). The checks fix the offsets read below.
    if (size < 20 || std::memcmp(data, "RIFF", 4) != 0 ||
        std::memcmp(data + 8, "WEBPVP8L", 8) != 0) {
      return PipelineError::codec("WebP encoder wrote an unexpected container");
    }
    // Little-endian payload length of the VP8L chunk.
    const uint32_t n = uint32_t{data[16]} | (uint32_t{data[17]} << 8) | (uint32_t{data[18]} << 16) |
                       (uint32_t{data[19]} << 24);
    // The payload must lie within what was written. n ≤ 0xFFFFFFF2 keeps the RIFF size n + pad +
    // 12 within uint32: n = 0xFFFFFFF2 gives 0xFFFFFFFE.
    if (n > size - 20 || n > 0xFFFFFFFFu - 13) {
      return PipelineError::codec("WebP encoder wrote an unexpected container");
    }
    std::vector<uint8_t> out;
    // Room for the 20 header bytes, the payload and a possible pad byte.
    out.reserve(20 + size_t{n} + 1);
    out.insert(out.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size counts everything after the size field: WEBP, the 8-byte chunk header, the
    // payload and the pad. For example, n = 101 gives 101 + 1 + 12 = 114, for a 122-byte file.
    put_le32(out, n + (n & 1) + 12);
    out.insert(out.end(), {'W', 'E', 'B', 'P', 'V', 'P', '8', 'L'});
    put_le32(out, n);
    out.insert(out.end(), data + 20, data + 20 + n);
    // RIFF chunks end on an even offset. The pad byte is counted in the RIFF size but not in the
    // chunk's length field.
    if (n & 1) out.push_back(0);
    return out;
  });
}

}  // namespace kiv
