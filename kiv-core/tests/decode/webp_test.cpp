// WebP decoding: layouts, the animated container and its first frame, limits.
#include <gtest/gtest.h>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"
#include "memory_decode.hpp"

namespace kiv {
namespace {

using test::bytes_of;
using test::decode_with;
using test::TempDir;

TEST(WebpDecode, LayoutFollowsTheFilesAlpha) {
  for (PixelLayout layout : {PixelLayout::rgb8, PixelLayout::rgba8}) {
    SCOPED_TRACE(int(layout));
    Image src = test::gradient(17, 9, layout);
    if (layout == PixelLayout::rgba8) {
      for (size_t i = 3; i < src.pixels.size(); i += 4)
        src.pixels.data()[i] = static_cast<uint8_t>(i);
    }
    auto img = decode_with(decode::detail::decode_webp, test::encode_webp_lossless(src));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, layout);
    EXPECT_EQ(bytes_of(*img), bytes_of(src));
  }
}

TEST(WebpDecode, OpaqueRgbaFileDecodesAsRgb) {
  // The encoder leaves out alpha when every pixel is opaque.
  const Image src = test::solid_rgba(4, 4, {1, 2, 3, 255});
  auto img = decode_with(decode::detail::decode_webp, test::encode_webp_lossless(src));
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img->layout, PixelLayout::rgb8);
}

std::string riff(const std::string& chunks) {
  std::string out = "RIFF";
  test::put_le32(out, static_cast<uint32_t>(4 + chunks.size()));
  return out + "WEBP" + chunks;
}

std::string vp8x(uint8_t flags, uint32_t width, uint32_t height) {
  std::string c = "VP8X";
  test::put_le32(c, 10);
  c += static_cast<char>(flags);
  c += std::string(3, '\0');
  auto put24 = [&](uint32_t v) {
    c += static_cast<char>(v & 0xff);
    c += static_cast<char>((v >> 8) & 0xff);
    c += static_cast<char>((v >> 16) & 0xff);
  };
  put24(width - 1);
  put24(height - 1);
  return c;
}

TEST(WebpDecode, AnimatedAndDamagedFilesFail) {
  const std::string good = test::encode_webp_lossless(test::gradient(40, 30, PixelLayout::rgb8));
  const std::string animated = riff(vp8x(0x02, 10, 10) + "ANIM" + std::string(10, '\0'));
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"animated without frames", riff(vp8x(0x02, 10, 10) + "ANIM" + std::string(10, '\0')),
       "invalid animated WebP file"},
      {"not webp", "GIF89a" + std::string(60, '\0'), "invalid WebP bitstream"},
      {"cut", good.substr(0, good.size() / 2), "the WebP file ends early"},
      {"animated, cut", animated.substr(0, animated.size() - 4), "invalid animated WebP file"},
      {"empty", "", "the WebP file ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode_with(decode::detail::decode_webp, c.bytes);
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(img.error().message, c.text);
  }
}

void put24(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
  s += static_cast<char>((v >> 16) & 0xff);
}

// One ANMF chunk holding a lossless frame at (x, y) (even offsets).
std::string anmf(const Image& frame, uint32_t x, uint32_t y) {
  const std::string simple = test::encode_webp_lossless(frame);
  std::string payload;
  put24(payload, x / 2);
  put24(payload, y / 2);
  put24(payload, frame.width - 1);
  put24(payload, frame.height - 1);
  put24(payload, 100);           // duration
  payload += '\0';               // no blending flags: alpha-blend, no dispose
  payload += simple.substr(12);  // the VP8L chunk without the RIFF header
  std::string chunk = "ANMF";
  test::put_le32(chunk, static_cast<uint32_t>(payload.size()));
  chunk += payload;
  if (payload.size() % 2) chunk += '\0';
  return chunk;
}

TEST(WebpDecode, AnimatedFileGivesItsFirstFrameOnTheCanvas) {
  const Image first = test::solid_rgba(4, 2, {10, 20, 30, 255});
  const Image second = test::solid_rgba(6, 4, {200, 0, 0, 255});
  std::string anim = "ANIM";
  test::put_le32(anim, 6);
  anim += std::string(6, '\0');  // transparent background, loop forever
  const std::string bytes = riff(vp8x(0x12, 6, 4) + anim + anmf(first, 2, 2) + anmf(second, 0, 0));
  auto img = decode_with(decode::detail::decode_webp, bytes);
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->layout, PixelLayout::rgba8);
  ASSERT_EQ(img->width, 6u);
  ASSERT_EQ(img->height, 4u);
  auto px = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = img->row(y) + x * 4;
    return std::vector<uint8_t>(p, p + 4);
  };
  EXPECT_EQ(px(0, 0)[3], 0);                                     // canvas outside the frame
  EXPECT_EQ(px(2, 2), (std::vector<uint8_t>{10, 20, 30, 255}));  // the first frame
  EXPECT_EQ(px(5, 3), (std::vector<uint8_t>{10, 20, 30, 255}));
}

TEST(WebpDecode, AnimatedCanvasCountsTheDecodersTwoCanvases) {
  // A 6 x 4 RGBA canvas is 96 bytes; the animation decoder holds two more of them.
  std::string anim = "ANIM";
  test::put_le32(anim, 6);
  anim += std::string(6, '\0');
  const std::string bytes =
      riff(vp8x(0x12, 6, 4) + anim + anmf(test::solid_rgba(2, 2, {1, 2, 3, 255}), 0, 0));
  EXPECT_TRUE(decode_with(decode::detail::decode_webp, bytes, 288).ok());
  auto img = decode_with(decode::detail::decode_webp, bytes, 287);
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(img.error().message,
            "animated image of 6 x 4 pixels needs 288 bytes with the animation decoder's two "
            "canvases, more than the decoding limit of 287 bytes");
}

TEST(WebpDecode, LimitAndSizeFromTheHeader) {
  // A 16383 x 16383 canvas with alpha needs about 1 GiB.
  TempDir dir;
  std::string vp8l = "VP8L";
  test::put_le32(vp8l, 5);
  vp8l += '\x2f';
  test::put_le32(vp8l, 16382u | (16382u << 14) | (1u << 28));
  test::write_bytes(dir.file("huge.webp"),
                    riff(vp8x(0x10, 16383, 16383) + vp8l + std::string(64, '\0')));
  auto img = decode_image(dir.file("huge.webp"));
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(img.error().message,
            "image of 16383 x 16383 pixels needs 1073610756 bytes, more than the decoding limit "
            "of 536870912 bytes");
  EXPECT_EQ(read_image_size(dir.file("huge.webp")), std::make_pair(16383u, 16383u));
  test::write_bytes(dir.file("a.webp"),
                    test::encode_webp_lossless(test::gradient(7, 5, PixelLayout::rgb8)));
  EXPECT_EQ(read_image_size(dir.file("a.webp")), std::make_pair(7u, 5u));
}

}  // namespace
}  // namespace kiv
