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
using test::webp_anmf;
using test::webp_riff;
using test::webp_vp8x;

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

TEST(WebpDecode, AnimatedAndDamagedFilesFail) {
  const std::string good = test::encode_webp_lossless(test::gradient(40, 30, PixelLayout::rgb8));
  const std::string animated = webp_riff(webp_vp8x(0x02, 10, 10) + "ANIM" + std::string(10, '\0'));
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"animated without frames",
       webp_riff(webp_vp8x(0x02, 10, 10) + "ANIM" + std::string(10, '\0')),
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

TEST(WebpDecode, AnimatedFileGivesItsFirstFrameOnTheCanvas) {
  const Image first = test::solid_rgba(4, 2, {10, 20, 30, 255});
  const Image second = test::solid_rgba(6, 4, {200, 0, 0, 255});
  std::string anim = "ANIM";
  test::put_le32(anim, 6);
  anim += std::string(6, '\0');  // transparent background, loop forever
  const std::string bytes =
      webp_riff(webp_vp8x(0x12, 6, 4) + anim + webp_anmf(first, 2, 2) + webp_anmf(second, 0, 0));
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

TEST(WebpDecode, SizeFromHeader) {
  TempDir dir;
  test::write_bytes(dir.file("a.webp"),
                    test::encode_webp_lossless(test::gradient(7, 5, PixelLayout::rgb8)));
  EXPECT_EQ(read_image_size(dir.file("a.webp")), std::make_pair(7u, 5u));
}

}  // namespace
}  // namespace kiv
