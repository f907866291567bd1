// BMP, our own writer: 8-bit grey palette, 24-bit BGR with BITMAPINFOHEADER, or 32-bit BGRA
// with BITMAPV4HEADER; bottom-up rows padded to 4 bytes.
#include <cstring>
#include <string>

#include "encode/encode_common.hpp"
#include "kiv/encode.hpp"

namespace kiv {

// Encodes an image as an uncompressed BMP byte vector, choosing the pixel format from the channel
// count. One or two channels give 8-bit palette-indexed grey, four give 32-bit BGRA with bit
// masks, and any other count gives 24-bit BGR. Sizes are checked and the full file size is
// computed before anything is allocated. The body then runs under guard_allocation, so an
// allocation failure becomes a codec error. Samples wider than one byte are first converted with
// to_8bit, and rows are written bottom-up into a buffer sized up front.
PResult<std::vector<uint8_t>> encode_bmp(const Image& image) {
  using namespace encode::detail;
  if (image.width < 1 || image.height < 1 || image.width > 0x7fffffffu ||
      image.height > 0x7fffffffu) {
    return PipelineError::codec("Invalid image size (" + std::to_string(image.width) + " x " +
                                std::to_string(image.height) +
                                ") to encode as BMP: width and height must be >= 1");
  }
  const unsigned channels = channel_count(image.layout);
  const bool grey = channels <= 2;
  const bool alpha = channels == 4;
  const unsigned bits = grey ? 8 : (alpha ? 32 : 24);
  const uint32_t info_size = alpha ? 108 : 40;
  const uint32_t palette_size = grey ? 256 * 4 : 0;
  // Rows are padded to whole 32-bit words. For example, width 5 at 24 bits is 120 bits;
  // (120+31)/32 gives 4 words, so each row takes 16 bytes.
  const uint64_t row_size = ((uint64_t{image.width} * bits + 31) / 32) * 4;
  const uint64_t pixel_bytes = row_size * image.height;
  const uint64_t offset = 14 + info_size + palette_size;
  const uint64_t file_size = offset + pixel_bytes;
  // The header stores the file size in a 32-bit field, so a larger file cannot be described;
  // computing in 64 bits keeps this sum from wrapping first.
  if (file_size > 0xFFFFFFFFu) {
    return PipelineError::codec("the image is too large for a BMP file (" +
                                std::to_string(file_size) + " bytes, at most 4294967295)");
  }
  if (!pixels_complete(image)) return incomplete_pixels("BMP");

  return guard_allocation("BMP", [&]() -> PResult<std::vector<uint8_t>> {
    const Image* source = &image;
    Image converted;
    // The conversion runs inside the guard so that its allocations are covered too; `source` then
    // points at either the original or the converted copy.
    if (bytes_per_sample(image.layout) != 1) {
      auto made = to_8bit(image);
      if (!made) return made.error();
      converted = std::move(made).value();
      source = &converted;
    }
    std::vector<uint8_t> out;
    out.reserve(static_cast<size_t>(file_size));
    // BITMAPFILEHEADER
    out.push_back('B');
    out.push_back('M');
    put_le32(out, static_cast<uint32_t>(file_size));
    put_le32(out, 0);
    put_le32(out, static_cast<uint32_t>(offset));
    // BITMAPINFOHEADER, or the first 40 bytes of BITMAPV4HEADER
    put_le32(out, info_size);
    put_le32(out, image.width);
    put_le32(out, image.height);  // positive: rows bottom-up
    put_le16(out, 1);
    put_le16(out, bits);
    put_le32(out, alpha ? 3 : 0);  // BI_BITFIELDS for the masks below, else BI_RGB
    // The cast cannot truncate, because pixel_bytes is below file_size, which was checked above.
    put_le32(out, static_cast<uint32_t>(pixel_bytes));
    put_le32(out, 0);  // no resolution is recorded
    put_le32(out, 0);
    put_le32(out, grey ? 256 : 0);
    put_le32(out, 0);
    if (alpha) {
      put_le32(out, 0x00FF0000);                         // red mask
      put_le32(out, 0x0000FF00);                         // green
      put_le32(out, 0x000000FF);                         // blue
      put_le32(out, 0xFF000000);                         // alpha
      put_le32(out, 0x73524742);                         // LCS_sRGB
      for (int i = 0; i < 9 + 3; ++i) put_le32(out, 0);  // endpoints and gamma: unused for sRGB
    }
    if (grey) {
      for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        // Each palette entry is blue, green, red and a reserved zero byte, all set to i, so index
        // i means grey level i.
        out.insert(out.end(), {v, v, v, 0});
      }
    }
    const size_t start = out.size();
    // The resize zero-fills, so the padding bytes at each row end are already zero and only pixel
    // bytes need writing.
    out.resize(static_cast<size_t>(file_size), 0);
    const unsigned in_ch = channel_count(source->layout);
    for (uint32_t y = 0; y < image.height; ++y) {
      // Output row y takes source row height-1-y, so the first stored row is the image's bottom;
      // with height 3, output row 0 reads source row 2.
      const uint8_t* src = source->row(image.height - 1 - y);
      uint8_t* dst = out.data() + start + static_cast<size_t>(row_size) * y;
      for (uint32_t x = 0; x < image.width; ++x) {
        // The stride uses the source's own channel count, since `source` may be the converted copy
        // rather than `image`.
        const uint8_t* p = src + size_t{x} * in_ch;
        if (grey) {
          dst[x] = p[0];  // grey with alpha: the alpha is dropped
        } else if (alpha) {
          uint8_t* q = dst + size_t{x} * 4;
          // Source pixels are in RGB(A) order while the file wants blue first, so channels 0 and 2
          // swap and alpha stays last.
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
          q[3] = p[3];
        } else {
          uint8_t* q = dst + size_t{x} * 3;
          q[0] = p[2];
          q[1] = p[1];
          q[2] = p[0];
        }
      }
    }
    return out;
  });
}

}  // namespace kiv
