// Every lossless format written by save_image reads back through the program's own decoders
// with the same pixels, in the layout the writer chose.
#include <gtest/gtest.h>

#include <cstring>

#include "fixtures.hpp"
#include "kiv/decode.hpp"
#include "kiv/encode.hpp"

namespace kiv {
namespace {

// One save: a file name whose extension picks the format, the source layout, and the layout the
// decoder must return.
struct Case {
  const char* name;
  PixelLayout input;
  PixelLayout expected;  // the decoded layout
};

TEST(SaveAndDecode, LosslessFormatsRoundTripThroughTheDecoders) {
  // In every row the decoded layout equals the input layout. The 16-bit and float cases appear
  // only as TIFF.
  const Case cases[] = {
      {"rgb.png", PixelLayout::rgb8, PixelLayout::rgb8},
      {"rgba.png", PixelLayout::rgba8, PixelLayout::rgba8},
      {"rgb.webp", PixelLayout::rgb8, PixelLayout::rgb8},
      {"rgba.webp", PixelLayout::rgba8, PixelLayout::rgba8},
      {"rgb.bmp", PixelLayout::rgb8, PixelLayout::rgb8},
      {"rgba.bmp", PixelLayout::rgba8, PixelLayout::rgba8},
      {"rgb.tif", PixelLayout::rgb8, PixelLayout::rgb8},
      {"rgba.tiff", PixelLayout::rgba8, PixelLayout::rgba8},
      {"grey16.tif", PixelLayout::l16, PixelLayout::l16},
      {"rgba16.tif", PixelLayout::rgba16, PixelLayout::rgba16},
      {"rgbf.tif", PixelLayout::rgb32f, PixelLayout::rgb32f},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Image image = test::gradient(23, 11, c.input);
    // Default options, so the format comes from the extension alone.
    ASSERT_TRUE(save_image(image, dir.file(c.name), SaveOptions{}).ok());
    auto decoded = decode_image(dir.file(c.name));
    ASSERT_TRUE(decoded.ok()) << pipeline_error_message(decoded.error());
    EXPECT_EQ(decoded->layout, c.expected);
    ASSERT_EQ(decoded->width, 23u);
    ASSERT_EQ(decoded->height, 11u);
    // Equal sizes are checked first, so the memcmp stays within both buffers.
    ASSERT_EQ(decoded->pixels.size(), image.pixels.size());
    EXPECT_EQ(0, std::memcmp(decoded->pixels.data(), image.pixels.data(), image.pixels.size()));
  }
}

TEST(SaveAndDecode, GreyBmpAndFewColorGifKeepTheirPixels) {
  test::TempDir dir;
  const Image grey = test::gradient(9, 7, PixelLayout::l8);
  ASSERT_TRUE(save_image(grey, dir.file("g.bmp"), SaveOptions{}).ok());
  auto bmp = decode_image(dir.file("g.bmp"));
  ASSERT_TRUE(bmp.ok()) << pipeline_error_message(bmp.error());
  // Both sides are converted to rgb8, so only pixel values are compared, whatever layout the BMP
  // decoder returns.
  const Image grey_rgb = *to_rgb8(grey);
  const Image bmp_rgb = *to_rgb8(*bmp);
  EXPECT_EQ(0, std::memcmp(bmp_rgb.pixels.data(), grey_rgb.pixels.data(), grey_rgb.pixels.size()));

  // A single opaque colour fits a GIF palette exactly and needs no transparent entry.
  const Image few = test::solid_rgba(6, 6, {30, 60, 90, 255});
  ASSERT_TRUE(save_image(few, dir.file("f.gif"), SaveOptions{}).ok());
  auto gif = decode_image(dir.file("f.gif"));
  ASSERT_TRUE(gif.ok()) << pipeline_error_message(gif.error());
  // The decoded GIF is converted to rgba8 and compared with the rgba8 source.
  const Image gif_rgba = *to_rgba8(*gif);
  EXPECT_EQ(0, std::memcmp(gif_rgba.pixels.data(), few.pixels.data(), few.pixels.size()));
}

}  // namespace
}  // namespace kiv
