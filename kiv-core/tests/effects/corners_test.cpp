// The effects stage's order and empty record, and the rounded corners.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "fixtures.hpp"
#include "kiv/effects.hpp"

namespace kiv {
namespace {

using Rgba = std::array<int, 4>;
using test::same_pixels;

Rgba pixel(const Image& img, uint32_t x, uint32_t y) { return test::rgba_at(img, x, y); }

TEST(ApplyEffects, NothingSetKeepsTheInputLayout) {
  Image src = test::gradient(6, 5, PixelLayout::rgb16);
  auto out = apply_effects(src, Effects{});
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(same_pixels(*out, src));
}

TEST(ApplyEffects, RadiusZeroOnlyConvertsToRgba8) {
  Image src = test::gradient(6, 5, PixelLayout::rgb16);
  Effects e;
  e.round_radius = 0;
  auto out = apply_effects(src, e);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(same_pixels(*out, *to_rgba8(src)));
}

TEST(ApplyEffects, ColorRunsBeforeTheCorners) {
  // Brightness on an opaque grey, then radius 2: the faded pixel keeps the brightened colour.
  Effects e;
  e.color.brightness = 1;
  e.round_radius = 2;
  auto out = apply_effects(test::solid_rgb(8, 8, {100, 100, 100}), e);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(pixel(*out, 1, 1), (Rgba{102, 102, 102, 127}));
  EXPECT_EQ(pixel(*out, 0, 0), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixel(*out, 4, 4), (Rgba{102, 102, 102, 255}));
}

// The image after rounded corners, as a map of alpha values ('.' 0, '#' unchanged, else the
// number), for small images where every pixel can be checked.
std::vector<std::string> alpha_map(uint32_t w, uint32_t h, uint32_t radius) {
  Image img = test::solid_rgba(w, h, {10, 20, 30, 255});
  apply_round_corners(img, radius);
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < h; ++y) {
    std::string row;
    for (uint32_t x = 0; x < w; ++x) {
      const Rgba p = pixel(img, x, y);
      if (p == Rgba{0, 0, 0, 0})
        row += '.';
      else if (p == Rgba{10, 20, 30, 255})
        row += '#';
      else if (p[0] == 10 && p[1] == 20 && p[2] == 30)
        row += "(" + std::to_string(p[3]) + ")";
      else
        row += '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(RoundCorners, SmallRadiiPixelByPixel) {
  EXPECT_EQ(alpha_map(4, 3, 1), (std::vector<std::string>{".##.", "####", ".##."}));
  EXPECT_EQ(alpha_map(5, 4, 2), (std::vector<std::string>{
                                    "..#..",
                                    ".(127)#(127).",
                                    ".(127)#(127).",
                                    "..#..",
                                }));
  // A radius beyond half the shorter side acts as that half (here 2).
  EXPECT_EQ(alpha_map(5, 4, 1000), alpha_map(5, 4, 2));
  // One pixel wide or high: nothing to round.
  EXPECT_EQ(alpha_map(1, 4, 5), (std::vector<std::string>{"#", "#", "#", "#"}));
  EXPECT_EQ(alpha_map(4, 1, 5), (std::vector<std::string>{"####"}));
}

TEST(RoundCorners, QuarterCirclesMirrorEachOther) {
  const uint32_t w = 23, h = 17, r = 7;
  Image img = test::solid_rgba(w, h, {200, 100, 50, 255});
  apply_round_corners(img, r);
  for (uint32_t y = 0; y < r; ++y) {
    for (uint32_t x = 0; x < r; ++x) {
      const Rgba tl = pixel(img, x, y);
      EXPECT_EQ(pixel(img, w - 1 - x, y), tl) << x << "," << y;
      EXPECT_EQ(pixel(img, x, h - 1 - y), tl) << x << "," << y;
      EXPECT_EQ(pixel(img, w - 1 - x, h - 1 - y), tl) << x << "," << y;
    }
  }
  // Outside the four squares nothing changes.
  EXPECT_EQ(pixel(img, r, 0), (Rgba{200, 100, 50, 255}));
  EXPECT_EQ(pixel(img, 0, r), (Rgba{200, 100, 50, 255}));
}

TEST(RoundCorners, PixelOnTheCircleKeepsColorWithAlphaZero) {
  // r = 5: the pixel (0, 2) of the top-left square has d2 = 25 + 9 = 34 > 25, outside; (1, 2)
  // has d2 = 16 + 9 = 25 = r2, exactly on the circle.
  Image img = test::solid_rgba(10, 10, {7, 8, 9, 255});
  apply_round_corners(img, 5);
  EXPECT_EQ(pixel(img, 0, 2), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(pixel(img, 1, 2), (Rgba{7, 8, 9, 0}));
}

TEST(RoundCorners, FadeScalesExistingAlpha) {
  // r = 2 fades (1, 1) to t = 127: an alpha of 100 becomes 100 * 127 / 255 = 49.
  Image img = test::solid_rgba(4, 4, {1, 2, 3, 100});
  apply_round_corners(img, 2);
  EXPECT_EQ(pixel(img, 1, 1), (Rgba{1, 2, 3, 49}));
}

}  // namespace
}  // namespace kiv
