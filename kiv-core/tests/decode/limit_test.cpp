// The decoding limit, format by format: a file of a few hundred bytes whose header claims a huge
// image is refused from the header alone, and the limit lets through an image that needs
// exactly that many bytes. (TIFF hands the limit to libtiff, whose own allocations count
// against it too, so a limit of a few bytes says nothing of its image.)
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"
#include "memory_decode.hpp"

namespace kiv {
namespace {

using test::TempDir;

// A JPEG header whose frame claims width x height, followed by nothing useful.
std::string huge_jpeg_header(uint16_t width, uint16_t height) {
  std::string bytes = test::encode_jpeg(test::block_image(1, 1));
  const size_t sof = bytes.find("\xff\xc0");
  bytes[sof + 5] = static_cast<char>(height >> 8);
  bytes[sof + 6] = static_cast<char>(height & 0xff);
  bytes[sof + 7] = static_cast<char>(width >> 8);
  bytes[sof + 8] = static_cast<char>(width & 0xff);
  const size_t sos = bytes.find("\xff\xda");
  return bytes.substr(0, sos + 20);
}

// An RGBA PNG header of width x height and a little image data.
std::string png_header_only(uint32_t width, uint32_t height) {
  std::string ihdr;
  test::put_be32(ihdr, width);
  test::put_be32(ihdr, height);
  ihdr += std::string("\x08\x06\x00\x00\x00", 5);
  std::string png = "\x89PNG\r\n\x1a\n" + test::png_chunk("IHDR", ihdr);
  return png + test::png_chunk("IDAT", std::string(40, 'x'));
}

// A lossless WebP of a 16383 x 16383 canvas with alpha, a few bytes of bitstream.
std::string huge_webp_header() {
  std::string vp8l = "VP8L";
  test::put_le32(vp8l, 5);
  vp8l += '\x2f';
  test::put_le32(vp8l, 16382u | (16382u << 14) | (1u << 28));
  return test::webp_riff(test::webp_vp8x(0x10, 16383, 16383) + vp8l + std::string(64, '\0'));
}

// A 65535 x 65535 GIF screen around one pixel of image.
std::string huge_gif_screen() {
  test::GifFrame frame{0, 0, 1, 1, false, -1, {}, {0}};
  return test::encode_gif(65535, 65535, {{255, 0, 0}, {0, 255, 0}}, {frame});
}

// An uncompressed RGB TIFF of 20000 x 20000 in one strip the file does not hold.
std::string huge_tiff_header() {
  return test::tiff_block(false, {{256, 4, 1, 20000},
                                  {257, 4, 1, 20000},
                                  {258, 3, 1, 8},
                                  {262, 3, 1, 2},
                                  {273, 4, 1, 8},
                                  {277, 3, 1, 3},
                                  {278, 4, 1, 20000},
                                  {279, 4, 1, 1200000000}});
}

TEST(DecodeLimit, IsCheckedFromTheHeaderOfATinyFile) {
  const struct {
    const char* name;  // the file's name: its extension picks the decoder
    std::string bytes;
    uint32_t width, height;
    const char* needs;
  } cases[] = {
      {"huge.BMP",
       test::BmpFile{40, 20000, -20000, 24, 0, {}, {}, 0, std::string(40, '\0')}.bytes(), 20000,
       20000, "1200000000"},
      {"screen.gif", huge_gif_screen(), 65535, 65535, "17179344900"},  // the canvas counts
      {"huge.jpg", huge_jpeg_header(20000, 20000), 20000, 20000, "1200000000"},
      {"huge.png", png_header_only(20000, 20000), 20000, 20000, "1600000000"},
      {"huge.tif", huge_tiff_header(), 20000, 20000, "1200000000"},
      {"huge.webp", huge_webp_header(), 16383, 16383, "1073610756"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_LT(c.bytes.size(), 1024u);
    test::write_bytes(dir.file(c.name), c.bytes);
    auto img = decode_image(dir.file(c.name));
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(pipeline_error_message(img.error()),
              "image decode/encode error: image of " + std::to_string(c.width) + " x " +
                  std::to_string(c.height) + " pixels needs " + c.needs +
                  " bytes, more than the decoding limit of 536870912 bytes");
    EXPECT_EQ(read_image_size(dir.file(c.name)), std::make_pair(c.width, c.height));
  }
}

TEST(DecodeLimit, IsInclusiveOfWhatTheImageNeeds) {
  // A 6 x 4 animated canvas with one 2 x 2 frame.
  std::string anim = "ANIM";
  test::put_le32(anim, 6);
  anim += std::string(6, '\0');
  const std::string animated =
      test::webp_riff(test::webp_vp8x(0x12, 6, 4) + anim +
                      test::webp_anmf(test::solid_rgba(2, 2, {1, 2, 3, 255}), 0, 0));
  // A 4 x 1 palette image whose tRNS chunk makes it RGBA8.
  const test::PngSpec palette{4, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {{1, 2, 3}}, {128}, {}};
  test::GifFrame frame{0, 0, 2, 3, false, -1, {}, {0, 1, 0, 1, 0, 1}};

  const struct {
    const char* name;
    PResult<Image> (*decode)(decode::detail::Reader&, uint64_t);
    std::string bytes;
    uint64_t needs;
    const char* refusal;  // one byte below
  } cases[] = {
      {"bmp: 2 x 2 RGB", decode::detail::decode_bmp,
       test::BmpFile{40, 2, 2, 24, 0, {}, {}, 0, std::string(16, '\x7f')}.bytes(), 12,
       "image of 2 x 2 pixels needs 12 bytes, more than the decoding limit of 11 bytes"},
      {"gif: a 2 x 3 RGBA canvas", decode::detail::decode_gif,
       test::encode_gif(2, 3, {{255, 0, 0}, {0, 255, 0}}, {frame}), 24,
       "image of 2 x 3 pixels needs 24 bytes, more than the decoding limit of 23 bytes"},
      {"jpeg: 8 x 8 RGB", decode::detail::decode_jpeg, test::encode_jpeg(test::block_image(1, 1)),
       192, "image of 8 x 8 pixels needs 192 bytes, more than the decoding limit of 191 bytes"},
      // Beside the image, libpng's two row buffers of the widened row: 2 x (4 x 8 + 53) bytes.
      {"png: the alpha that transparency adds counts", decode::detail::decode_png,
       test::encode_png(palette, {std::string(4, '\0')}), 186,
       "image of 4 x 1 pixels needs 186 bytes with the PNG decoder's row buffers, more than the "
       "decoding limit of 185 bytes"},
      // Beside the canvases, the first frame's lossless decoder keeps its ARGB copy and the
      // prefix-code tables of its one group.
      {"webp: the animation decoder's two canvases and its first frame's buffers count",
       decode::detail::decode_webp, animated, 13952,
       "image of 6 x 4 pixels needs 13952 bytes with the animation decoder's two canvases and "
       "the first frame's decoding buffers, more than the decoding limit of 13951 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto at = test::decode_with(c.decode, c.bytes, c.needs);
    EXPECT_TRUE(at.ok()) << pipeline_error_message(at.error());
    auto below = test::decode_with(c.decode, c.bytes, c.needs - 1);
    ASSERT_FALSE(below.ok());
    EXPECT_EQ(below.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(below.error().message, c.refusal);
  }
}

}  // namespace
}  // namespace kiv
