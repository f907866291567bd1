// Colour adjustments and sharpen: the pixel results of single pixels and of small 3 x 3 areas.
#include "kiv/color.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "fixtures.hpp"

namespace kiv {
namespace {

using Rgb = std::array<int, 3>;

Rgb adjust_pixel(Rgb in, ColorAdjust adjust) {
  // A 1 x 1 opaque RGBA8 image, so the result is exactly one pixel's colour.
  Image img = test::solid_rgba(1, 1, {uint8_t(in[0]), uint8_t(in[1]), uint8_t(in[2]), 255});
  Image out = apply_color_adjust(std::move(img), adjust).value();
  const uint8_t* p = out.pixels.data();
  // Alpha is dropped; only the three colour channels are compared.
  return {p[0], p[1], p[2]};
}

ColorAdjust bcs(int brightness, int contrast, int saturation) {
  ColorAdjust a;
  a.brightness = brightness;
  a.contrast = contrast;
  a.saturation = saturation;
  return a;
}

struct PixelCase {
  const char* what;
  ColorAdjust adjust;
  Rgb in;
  Rgb out;
};

// Brightness, contrast and saturation are each clamped to -100..100, as the 250 and 300 rows show.
// Brightness 1 gives 100 + 2.55 = 102.55, truncated to 102. Saturation -100 turns (255, 0, 0) into
// 54 and (10, 200, 30) into 147, matching truncated Rec. 709 luma: 0.2126 * 255 ≈ 54.2.
TEST(ColorAdjust, PixelPassResults) {
  const PixelCase cases[] = {
      {"brightness 1 adds 2.55, truncated", bcs(1, 0, 0), {100, 100, 100}, {102, 102, 102}},
      {"brightness -100 on white", bcs(-100, 0, 0), {255, 255, 255}, {0, 0, 0}},
      {"brightness 100 on black", bcs(100, 0, 0), {0, 0, 0}, {255, 255, 255}},
      {"contrast 100", bcs(0, 100, 0), {200, 100, 128}, {255, 64, 128}},
      {"contrast -100", bcs(0, -100, 0), {200, 100, 128}, {159, 115, 128}},
      {"contrast 50", bcs(0, 50, 0), {200, 100, 128}, {234, 86, 128}},
      {"contrast 300 acts as 100", bcs(0, 300, 0), {200, 100, 128}, {255, 64, 128}},
      {"contrast -300 acts as -100", bcs(0, -300, 0), {200, 100, 128}, {159, 115, 128}},
      {"contrast never moves 128", bcs(0, 77, 0), {128, 128, 128}, {128, 128, 128}},
      {"saturation -100 on red", bcs(0, 0, -100), {255, 0, 0}, {54, 54, 54}},
      {"saturation -100 on green", bcs(0, 0, -100), {10, 200, 30}, {147, 147, 147}},
      {"saturation 100", bcs(0, 0, 100), {200, 100, 50}, {255, 82, 0}},
      {"saturation 250 acts as 100", bcs(0, 0, 250), {200, 100, 50}, {255, 82, 0}},
      {"luma after brightness and contrast", bcs(20, 30, 40), {100, 150, 200}, {135, 223, 255}},
      {"brightness 250 acts as 100", bcs(250, 0, 0), {0, 0, 0}, {255, 255, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(adjust_pixel(c.in, c.adjust), c.out) << c.what;
  }
}

// With nothing set, the output equals to_rgba8 byte for byte for each layout tried, so any input
// ends up as RGBA8 even when no adjustment runs.
TEST(ColorAdjust, NothingSetGivesTheRgba8Conversion) {
  for (PixelLayout layout : {PixelLayout::la16, PixelLayout::rgb8, PixelLayout::rgba32f}) {
    Image src = test::gradient(5, 4, layout);
    Image expected = *to_rgba8(src);
    Image out = apply_color_adjust(std::move(src), ColorAdjust{}).value();
    ASSERT_EQ(out.layout, PixelLayout::rgba8);
    ASSERT_EQ(out.width, 5u);
    ASSERT_EQ(out.height, 4u);
    EXPECT_EQ(0, std::memcmp(out.pixels.data(), expected.pixels.data(), expected.pixels.size()));
  }
}

TEST(ColorAdjust, AlphaIsNeverTouched) {
  Image src = test::gradient(40, 30, PixelLayout::rgba8);
  Image before = src;
  ColorAdjust all = bcs(-37, 64, -90);
  all.sharpen = 100;
  Image out = apply_color_adjust(std::move(src), all).value();
  // This guards against a pass that changes nothing, which would make the alpha check pass
  // trivially.
  bool color_changed = false;
  for (size_t i = 0; i < before.pixels.size(); i += 4) {
    ASSERT_EQ(out.pixels.data()[i + 3], before.pixels.data()[i + 3]) << "pixel " << i / 4;
    color_changed |= out.pixels.data()[i] != before.pixels.data()[i];
  }
  EXPECT_TRUE(color_changed);
}

// A 3 x 3 RGBA8 image: `centre` in the middle, `around` elsewhere, grey, opaque.
Image ring(uint8_t centre, uint8_t around) {
  Image img = test::solid_rgba(3, 3, {around, around, around, 255});
  // With four bytes per RGBA8 pixel, row(1) + 4 is the centre pixel (1, 1).
  uint8_t* p = img.row(1) + 4;
  p[0] = p[1] = p[2] = centre;
  return img;
}

TEST(Sharpen, CentreResults) {
  struct Case {
    const char* what;
    uint8_t centre, around;
    uint32_t sharpen;
    int brightness;
    uint8_t expected;
  };
  // The expectations fit centre + amount * (centre - mean), where amount is sharpen / 100 and the
  // 3 x 3 mean is truncated. For example, 100 among 0 gives mean 11 and 100 + 89 = 189. Amount 0.5
  // gives 144.5, which becomes 144. 50 among 200 falls below 0 and clamps to 0. With brightness 1
  // the centre is 102 and the ring is 2, so the mean is 13 and the result is 191.
  const Case cases[] = {
      {"amount 1: 100 among 0 with mean 11", 100, 0, 100, 0, 189},
      {"amount 0.5", 100, 0, 50, 0, 144},
      {"sharpen above 100 acts as 100", 100, 0, 1000, 0, 189},
      {"dark pixel among bright ones", 50, 200, 100, 0, 0},
      {"uniform area stays", 90, 90, 100, 0, 90},
      {"sharpen reads the pixel pass result", 100, 0, 100, 1, 191},
  };
  for (const auto& c : cases) {
    ColorAdjust a = bcs(c.brightness, 0, 0);
    a.sharpen = c.sharpen;
    Image out = apply_color_adjust(ring(c.centre, c.around), a).value();
    const uint8_t* p = out.row(1) + 4;
    // Every pixel is grey, so checking red and green stands for all three channels.
    EXPECT_EQ(p[0], c.expected) << c.what;
    EXPECT_EQ(p[1], c.expected) << c.what;
    EXPECT_EQ(p[3], 255) << c.what;
  }
}

TEST(Sharpen, BorderRowsAndColumnsAreCopied) {
  // A bright pixel at (1, 1) in a 4 x 4 field of 100: the border would darken if it were
  // sharpened, interior neighbours do darken (mean (8 * 100 + 255) / 9 = 117).
  Image img = test::solid_rgba(4, 4, {100, 100, 100, 255});
  img.row(1)[4] = 255;
  ColorAdjust a;
  a.sharpen = 100;
  Image out = apply_color_adjust(std::move(img), a).value();
  auto red = [&](uint32_t x, uint32_t y) { return int(out.row(y)[x * 4]); };
  // Border pixels are copied unchanged. The bright pixel gives 255 + (255 - 117), which clamps to
  // 255. The other interior pixels give 100 + (100 - 117) = 83.
  const std::vector<std::vector<int>> expected = {
      {100, 100, 100, 100},
      {100, 255, 83, 100},
      {100, 83, 83, 100},
      {100, 100, 100, 100},
  };
  for (uint32_t y = 0; y < 4; ++y) {
    for (uint32_t x = 0; x < 4; ++x) EXPECT_EQ(red(x, y), expected[y][x]) << x << "," << y;
  }
}

TEST(Sharpen, ImagesUnderThreePixelsOnASideAreLeftAlone) {
  // With a side under 3 there is no interior pixel with a full 3 x 3 neighbourhood. The input is
  // already RGBA8, so the bytes must come out identical.
  for (auto [w, h] : {std::pair{2u, 5u}, std::pair{5u, 2u}, std::pair{1u, 1u}}) {
    Image src = test::gradient(w, h, PixelLayout::rgba8);
    Image before = src;
    ColorAdjust a;
    a.sharpen = 100;
    Image out = apply_color_adjust(std::move(src), a).value();
    EXPECT_EQ(0, std::memcmp(out.pixels.data(), before.pixels.data(), before.pixels.size()))
        << w << "x" << h;
  }
}

TEST(ColorAdjust, RowsOfALargeImageMatchTheSameRowsAlone) {
  // The pool splits rows among workers; each row must come out as if it were adjusted alone.
  Image src = test::gradient(97, 301, PixelLayout::rgb8);
  const ColorAdjust a = bcs(12, -40, 55);
  Image full = apply_color_adjust(src, a).value();
  // Rows 0, 37, ..., 296 are sampled, which spreads the checks across the whole image.
  for (uint32_t y = 0; y < src.height; y += 37) {
    Image line = *Image::create(src.width, 1, PixelLayout::rgb8);
    // The single-row image has the same width and layout, so row_bytes copies exactly one source
    // row.
    std::memcpy(line.row(0), src.row(y), src.row_bytes());
    Image alone = apply_color_adjust(std::move(line), a).value();
    EXPECT_EQ(0, std::memcmp(alone.row(0), full.row(y), full.row_bytes())) << "row " << y;
  }
}

}  // namespace
}  // namespace kiv
