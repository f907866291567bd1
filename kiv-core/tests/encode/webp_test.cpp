// The WebP container and pixels, read back byte by byte and with libwebp.
#include <gtest/gtest.h>
#include <webp/decode.h>

#include <cstring>

#include "codec_readers.hpp"
#include "fixtures.hpp"
#include "kiv/encode.hpp"

namespace kiv {
namespace {

using test::Bytes;
using test::le32;
using test::varied_rgba;

// Grows the image one side at a time, up to 24, until both an odd and an even VP8L payload length
// have been seen. The 20-byte header is RIFF, the size, WEBP, VP8L and the chunk length; an odd
// payload gets one zero pad byte. For n = 35 the file is 35 + 21 = 56 bytes, and the RIFF size
// excludes its first 8 bytes, giving 48 = n + 13.
TEST(WebpEncoder, ContainerSizesFollowThePayloadLengthForOddAndEvenPayloads) {
  bool seen_odd = false, seen_even = false;
  for (uint32_t side = 1; side <= 24 && !(seen_odd && seen_even); ++side) {
    auto r = encode_webp_lossless(test::gradient(side, side + 3, PixelLayout::rgb8));
    ASSERT_TRUE(r.ok());
    const Bytes& f = *r;
    // 21 bytes covers the 20-byte header plus the signature byte read at offset 20.
    ASSERT_GE(f.size(), 21u);
    EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "RIFF");
    EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 16), "WEBPVP8L");
    const uint32_t n = le32(f, 16);
    if (n % 2) {
      seen_odd = true;
      EXPECT_EQ(f.size(), size_t{n} + 21);
      EXPECT_EQ(le32(f, 4), n + 13);
      EXPECT_EQ(f.back(), 0);
    } else {
      seen_even = true;
      EXPECT_EQ(f.size(), size_t{n} + 20);
      EXPECT_EQ(le32(f, 4), n + 12);
    }
    EXPECT_EQ(f[20], 0x2f) << "VP8L signature byte";
  }
  EXPECT_TRUE(seen_odd);
  EXPECT_TRUE(seen_even);
}

// The whole buffer is compared with memcmp, so the colour channels of fully transparent pixels
// must survive the encoding unchanged as well as the visible ones.
TEST(WebpEncoder, IsPixelExactIncludingColorsUnderTransparentPixels) {
  const Image image = varied_rgba(37, 23);
  auto r = encode_webp_lossless(image);
  ASSERT_TRUE(r.ok());
  int w = 0, h = 0;
  uint8_t* px = WebPDecodeRGBA(r->data(), r->size(), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 37);
  EXPECT_EQ(h, 23);
  EXPECT_EQ(0, std::memcmp(px, image.pixels.data(), image.pixels.size()));
  WebPFree(px);
}

// The expected pixels come from to_rgb8 on the same image, so each alpha-free layout must be
// encoded exactly as that conversion produces it, and the stream must report no alpha.
TEST(WebpEncoder, LayoutsWithoutAlphaAreWrittenAsRgb) {
  for (PixelLayout layout : {PixelLayout::l8, PixelLayout::rgb16, PixelLayout::rgb32f}) {
    const Image image = test::gradient(9, 8, layout);
    auto r = encode_webp_lossless(image);
    ASSERT_TRUE(r.ok());
    WebPBitstreamFeatures features;
    ASSERT_EQ(WebPGetFeatures(r->data(), r->size(), &features), VP8_STATUS_OK);
    EXPECT_FALSE(features.has_alpha);
    int w = 0, h = 0;
    uint8_t* px = WebPDecodeRGB(r->data(), r->size(), &w, &h);
    ASSERT_NE(px, nullptr);
    const Image expected = *to_rgb8(image);
    EXPECT_EQ(0, std::memcmp(px, expected.pixels.data(), expected.pixels.size()));
    WebPFree(px);
  }
  // Grey with alpha keeps its alpha.
  auto la = encode_webp_lossless(test::gradient(5, 5, PixelLayout::la16));
  ASSERT_TRUE(la.ok());
  WebPBitstreamFeatures features;
  ASSERT_EQ(WebPGetFeatures(la->data(), la->size(), &features), VP8_STATUS_OK);
  EXPECT_TRUE(features.has_alpha);
}

// Only width, height and layout are set; a width of 16384 is one past the 16383 limit named in the
// message.
TEST(WebpEncoder, RefusesSidesBeyondTheFormatsLimit) {
  Image image;
  image.width = 16384;
  image.height = 2;
  image.layout = PixelLayout::rgb8;
  auto r = encode_webp_lossless(image);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(
      pipeline_error_message(r.error()),
      "image decode/encode error: Invalid image size (16384 x 2) to encode as WebP: width and "
      "height must be >= 1 and <= 16383");
}

}  // namespace
}  // namespace kiv
