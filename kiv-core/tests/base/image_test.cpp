// Image buffers and the layout conversions to RGB8, RGBA8 and 8 bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fixtures.hpp"
#include "kiv/image.hpp"

namespace kiv {
namespace {

using test::pixels_of;

// A 1 x 1 image of the layout holding the given samples.
template <class T>
Image one_pixel(PixelLayout layout, std::vector<T> samples) {
  // The dereference takes success for granted; a 1 x 1 image is far below any size limit.
  Image img = *Image::create(1, 1, layout);
  // The samples must fill the pixel exactly, e.g. rgba16 takes 4 samples x 2 bytes = 8 bytes.
  EXPECT_EQ(samples.size() * sizeof(T), img.pixels.size());
  // Raw bytes are copied, so 16-bit and float samples land in the machine's own byte order.
  std::memcpy(img.pixels.data(), samples.data(), img.pixels.size());
  return img;
}

TEST(ImageConversion, EveryLayoutToRgb8AndRgba8) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Image img;
    std::vector<uint8_t> rgb, rgba;
  };
  Case cases[] = {
      {"l8", one_pixel<uint8_t>(PixelLayout::l8, {7}), {7, 7, 7}, {7, 7, 7, 255}},
      {"la8", one_pixel<uint8_t>(PixelLayout::la8, {7, 9}), {7, 7, 7}, {7, 7, 7, 9}},
      {"rgb8", one_pixel<uint8_t>(PixelLayout::rgb8, {1, 2, 3}), {1, 2, 3}, {1, 2, 3, 255}},
      {"rgba8", one_pixel<uint8_t>(PixelLayout::rgba8, {1, 2, 3, 4}), {1, 2, 3}, {1, 2, 3, 4}},
      // 16-bit: round(v / 257): 128 -> 0, 129 -> 1, 65535 -> 255, 32896 (128.0 x 257) -> 128.
      {"l16", one_pixel<uint16_t>(PixelLayout::l16, {129}), {1, 1, 1}, {1, 1, 1, 255}},
      {"la16", one_pixel<uint16_t>(PixelLayout::la16, {128, 65535}), {0, 0, 0}, {0, 0, 0, 255}},
      {"rgb16",
       one_pixel<uint16_t>(PixelLayout::rgb16, {32896, 385, 386}),
       {128, 1, 2},
       {128, 1, 2, 255}},
      {"rgba16",
       one_pixel<uint16_t>(PixelLayout::rgba16, {0, 257, 514, 32767}),
       {0, 1, 2},
       {0, 1, 2, 127}},
      // Float: clamped to 0..1, then round(v x 255); NaN counts as 0.
      {"rgb32f",
       one_pixel<float>(PixelLayout::rgb32f, {0.5f, -1.0f, 2.0f}),
       {128, 0, 255},
       {128, 0, 255, 255}},
      {"rgba32f",
       one_pixel<float>(PixelLayout::rgba32f, {nan, 1.0f / 255, 0.998f, 0.25f}),
       {0, 1, 254},
       {0, 1, 254, 64}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rgb = to_rgb8(c.img);
    auto rgba = to_rgba8(c.img);
    // Fatal, so the dereferences below never run on a failed conversion.
    ASSERT_TRUE(rgb.ok());
    ASSERT_TRUE(rgba.ok());
    EXPECT_EQ(rgb->layout, PixelLayout::rgb8);
    EXPECT_EQ(rgba->layout, PixelLayout::rgba8);
    EXPECT_EQ(pixels_of(*rgb), c.rgb);
    EXPECT_EQ(pixels_of(*rgba), c.rgba);
  }
}

TEST(ImageConversion, WholeImagesKeepPixelOrder) {
  // Every pixel, not just the first: a stride mistake shows up past the first row.
  for (PixelLayout layout :
       {PixelLayout::l8, PixelLayout::la16, PixelLayout::rgb8, PixelLayout::rgba32f}) {
    SCOPED_TRACE(int(layout));
    const Image src = test::gradient(5, 3, layout);
    auto rgba = to_rgba8(src);
    ASSERT_TRUE(rgba.ok());
    ASSERT_EQ(rgba->width, 5u);
    ASSERT_EQ(rgba->height, 3u);
    const unsigned ch = channel_count(layout);
    for (uint32_t y = 0; y < 3; ++y) {
      for (uint32_t x = 0; x < 5; ++x) {
        const uint8_t* p = rgba->row(y) + x * 4;
        // gradient() puts (x * 7 + y * 13 + c * 50) & 255 in channel c.
        auto v = [&](unsigned c) { return static_cast<uint8_t>((x * 7 + y * 13 + c * 50) & 0xff); };
        EXPECT_EQ(p[0], v(0));
        // Grey layouts (one or two channels) repeat the grey value, gradient channel 0, in every
        // colour channel.
        EXPECT_EQ(p[1], ch >= 3 ? v(1) : v(0));
        // Alpha comes from channel 1 of a two-channel layout and from channel 3 of a four-channel
        // one; layouts without alpha get 255.
        EXPECT_EQ(p[3], ch == 2 ? v(1) : ch == 4 ? v(3) : 255);
      }
    }
  }
}

// Each case keeps its channel count and alpha: 16-bit layouts become their 8-bit twins, float
// layouts become rgb8 or rgba8, and an 8-bit layout comes back as it is. The result is compared
// with a gradient made directly in the target layout.
TEST(ImageConversion, To8BitKeepsTheChannels) {
  struct Case {
    PixelLayout from, to;
  } cases[] = {{PixelLayout::l16, PixelLayout::l8},      {PixelLayout::la16, PixelLayout::la8},
               {PixelLayout::rgb16, PixelLayout::rgb8},  {PixelLayout::rgba16, PixelLayout::rgba8},
               {PixelLayout::rgb32f, PixelLayout::rgb8}, {PixelLayout::rgba32f, PixelLayout::rgba8},
               {PixelLayout::la8, PixelLayout::la8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.from));
    const Image src = test::gradient(4, 3, c.from);
    auto out = to_8bit(src);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(out->layout, c.to);
    EXPECT_EQ(pixels_of(*out), pixels_of(test::gradient(4, 3, c.to)));
  }
}

TEST(ImageBuffer, SizesAreChecked) {
  // 20000 x 20000 x 4 bytes = 1,600,000,000.
  EXPECT_EQ(image_byte_size(20000, 20000, PixelLayout::rgba8), 1600000000u);
  // rgba32f takes 16 bytes per pixel, and (2^32 - 1)^2 x 16 overflows 64 bits, so there is no
  // size. At 1 byte per pixel the same square still fits.
  EXPECT_EQ(image_byte_size(UINT32_MAX, UINT32_MAX, PixelLayout::rgba32f), std::nullopt);
  EXPECT_EQ(image_byte_size(UINT32_MAX, UINT32_MAX, PixelLayout::l8),
            uint64_t{UINT32_MAX} * UINT32_MAX);
  // The last argument limits the byte size: 100 x 100 x 3 = 30000 bytes, so 29999 refuses and
  // 30000, the exact size, is accepted.
  EXPECT_FALSE(Image::create(100, 100, PixelLayout::rgb8, 29999).has_value());
  EXPECT_TRUE(Image::create(100, 100, PixelLayout::rgb8, 30000).has_value());
  // Zero-sized images are allowed and convert to zero-sized images.
  auto empty = Image::create(0, 7, PixelLayout::rgb16);
  ASSERT_TRUE(empty.has_value());
  auto converted = to_rgba8(*empty);
  ASSERT_TRUE(converted.ok());
  // The conversion keeps the zero width's partner side, here a height of 7, while holding no
  // bytes.
  EXPECT_EQ(converted->height, 7u);
  EXPECT_EQ(converted->pixels.size(), 0u);
}

TEST(ImageBuffer, ZeroedImagesAreZero) {
  // Large enough to come from fresh pages, and small; both must read as zeros.
  for (uint32_t side : {3u, 3000u}) {
    // 3000 x 3000 x 4 = 36,000,000 bytes, against 36 bytes for the small side.
    auto img = Image::create_zeroed(side, side, PixelLayout::rgba8);
    ASSERT_TRUE(img.has_value());
    const uint8_t* p = img->pixels.data();
    EXPECT_TRUE(std::all_of(p, p + img->pixels.size(), [](uint8_t b) { return b == 0; }));
  }
  // create_zeroed applies the same byte limit as create.
  EXPECT_FALSE(Image::create_zeroed(100, 100, PixelLayout::rgb8, 29999).has_value());
}

TEST(ImageBuffer, CopiesAreDeep) {
  Image a = test::solid_rgb(2, 2, {1, 2, 3});
  Image b = a;
  // Writing through the copy must leave the original's first byte at 1, so the two images do not
  // share one buffer.
  b.pixels.data()[0] = 9;
  EXPECT_EQ(a.pixels.data()[0], 1);
  EXPECT_EQ(b.pixels.size(), a.pixels.size());
}

}  // namespace
}  // namespace kiv
