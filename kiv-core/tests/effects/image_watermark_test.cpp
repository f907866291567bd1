// The nine-anchor placement and the image watermark: loading, scaling, blending and clipping.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <string>

#include "codec_readers.hpp"
#include "codec_writers.hpp"
#include "fixtures.hpp"
#include "kiv/decode.hpp"
#include "kiv/effects.hpp"

namespace kiv {
namespace {

using Rgba = std::array<int, 4>;
using WP = WatermarkPosition;

Rgba pixel(const Image& img, uint32_t x, uint32_t y) { return test::rgba_at(img, x, y); }

TEST(WatermarkOrigin, NineAnchors) {
  struct Case {
    WP position;
    std::pair<int32_t, int32_t> origin;
  };
  // A 300 x 40 box with padding 20 in a 1000 x 800 image.
  const Case cases[] = {
      {WP::top_left, {20, 20}},     {WP::top_center, {350, 20}},     {WP::top_right, {680, 20}},
      {WP::center_left, {20, 380}}, {WP::center, {350, 380}},        {WP::center_right, {680, 380}},
      {WP::bottom_left, {20, 740}}, {WP::bottom_center, {350, 740}}, {WP::bottom_right, {680, 740}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(watermark_origin(c.position, 1000, 800, 300, 40, 20), c.origin)
        << static_cast<int>(c.position);
  }
}

TEST(WatermarkOrigin, NegativeAndWrappingValues) {
  // Wider than the image: negative, halves rounded toward zero.
  EXPECT_EQ(watermark_origin(WP::center, 100, 100, 301, 100, 0), (std::pair{-100, 0}));
  EXPECT_EQ(watermark_origin(WP::bottom_right, 100, 50, 400, 200, 20), (std::pair{-320, -170}));
  // 32-bit signed wrapping: a padding above 2^31 and a box of 2^32 - 1 pixels.
  EXPECT_EQ(watermark_origin(WP::top_left, 10, 10, 1, 1, 3000000000u),
            (std::pair{-1294967296, -1294967296}));
  EXPECT_EQ(watermark_origin(WP::center, 10, 10, 4294967295u, 1, 0), (std::pair{5, 4}));
}

class ImageWatermarkTest : public ::testing::Test {
 protected:
  // Writes an RGBA8 image as a PNG watermark file and gives its path.
  std::string save(const std::string& name, const Image& img) {
    const std::string path = dir_.file(name);
    EXPECT_TRUE(test::write_png(path, img));
    return path;
  }
  static ImageWatermark mark(std::string path, float scale, WP position, float opacity,
                             uint32_t padding) {
    return ImageWatermark{std::move(path), scale, position, opacity, padding};
  }

  test::TempDir dir_;
};

TEST_F(ImageWatermarkTest, PlacedAtBottomRightWithPadding) {
  // 400 x 200 at 25 % of the shorter side 800 stays 400 x 200; its top-left lands at (580, 580).
  Image img = test::solid_rgba(1000, 800, {0, 0, 0, 255});
  const auto path = save("mark.png", test::solid_rgba(400, 200, {250, 10, 20, 255}));
  ASSERT_TRUE(overlay_image_watermark(img, mark(path, 25, WP::bottom_right, 1, 20)).ok());
  EXPECT_EQ(pixel(img, 580, 580), (Rgba{250, 10, 20, 255}));
  EXPECT_EQ(pixel(img, 979, 779), (Rgba{250, 10, 20, 255}));
  EXPECT_EQ(pixel(img, 579, 580), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 580, 579), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(pixel(img, 980, 780), (Rgba{0, 0, 0, 255}));
}

TEST_F(ImageWatermarkTest, OpacityAndWatermarkAlpha) {
  // Left half opaque (200, 100, 0), right half fully transparent.
  Image wm = test::solid_rgba(4, 2, {200, 100, 0, 255});
  for (uint32_t y = 0; y < 2; ++y) {
    for (uint32_t x = 2; x < 4; ++x) wm.row(y)[x * 4 + 3] = 0;
  }
  const auto path = save("half.png", wm);
  struct Case {
    float opacity;
    Rgba covered;  // the destination under an opaque watermark pixel
  };
  // Destination (0, 0, 200, 60): k = 255 * opacity truncated; alpha becomes max(60, k).
  const Case cases[] = {
      {0.0f, {0, 0, 200, 60}},    {1.0f, {200, 100, 0, 255}},
      {0.5f, {99, 49, 100, 127}},  // k = 127: (127 * 200 + 128 * 0) / 255 = 99
      {0.1f, {19, 9, 180, 60}},    // k = 25, below the destination alpha
      {-3.0f, {0, 0, 200, 60}},    // acts as 0
      {7.0f, {200, 100, 0, 255}},  // acts as 1
  };
  for (const auto& c : cases) {
    // The image is exactly as high as the watermark, so scale 100 keeps its size.
    Image img = test::solid_rgba(4, 2, {0, 0, 200, 60});
    ASSERT_TRUE(overlay_image_watermark(img, mark(path, 100, WP::top_left, c.opacity, 0)).ok());
    EXPECT_EQ(pixel(img, 1, 1), c.covered) << c.opacity;
    EXPECT_EQ(pixel(img, 3, 1), (Rgba{0, 0, 200, 60})) << "transparent watermark pixel";
  }
}

TEST_F(ImageWatermarkTest, ClippedOnEverySide) {
  // A 30 x 10 watermark centred on a 10 x 10 image: origin (-10, 0), so the image shows the
  // watermark's columns 10 to 19.
  Image wm = test::gradient(30, 10, PixelLayout::rgba8);
  for (size_t i = 3; i < wm.pixels.size(); i += 4) wm.pixels.data()[i] = 255;
  const auto path = save("wide.png", wm);
  Image img = test::solid_rgba(10, 10, {0, 0, 0, 0});
  ASSERT_TRUE(overlay_image_watermark(img, mark(path, 100, WP::center, 1, 0)).ok());
  for (uint32_t y = 0; y < 10; ++y) {
    for (uint32_t x = 0; x < 10; ++x) ASSERT_EQ(pixel(img, x, y), pixel(wm, x + 10, y));
  }
  // Entirely outside: a padding that pushes it beyond the right and bottom edges.
  Image untouched = test::solid_rgba(10, 10, {1, 2, 3, 4});
  ASSERT_TRUE(overlay_image_watermark(untouched, mark(path, 10, WP::top_left, 1, 50)).ok());
  for (uint32_t y = 0; y < 10; ++y) {
    for (uint32_t x = 0; x < 10; ++x) ASSERT_EQ(pixel(untouched, x, y), (Rgba{1, 2, 3, 4}));
  }
}

TEST_F(ImageWatermarkTest, ScaleIsLimitedToOneToHundredPercent) {
  const auto path = save("red.png", test::solid_rgba(10, 10, {255, 0, 0, 255}));
  struct Case {
    float scale;
    int covered;  // pixels of the 100 x 100 image that turn red
  };
  const Case cases[] = {{0.0f, 1}, {1.0f, 1}, {5.0f, 25}, {300.0f, 10000}};
  for (const auto& c : cases) {
    Image img = test::solid_rgba(100, 100, {0, 0, 0, 255});
    ASSERT_TRUE(overlay_image_watermark(img, mark(path, c.scale, WP::top_left, 1, 0)).ok());
    int red = 0;
    for (size_t i = 0; i < img.pixels.size(); i += 4) red += img.pixels.data()[i] > 128;
    EXPECT_EQ(red, c.covered) << c.scale;
  }
}

TEST_F(ImageWatermarkTest, MissingOrSpecialFilesFailAsTheyDoAsAnInput) {
  // A FIFO or a device would hold the reader forever: each is refused without waiting, with the
  // reason an input image at that path gets.
  const std::string fifo = dir_.file("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = dir_.file("folder.png");
  std::filesystem::create_directory(folder);
  const std::string not_a_file =
      "other: watermark image load failed: the path names a FIFO, socket or device, not a file";
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {dir_.file("none.png"),
       "other: watermark image load failed: No such file or directory (os error 2)"},
      {fifo, not_a_file},
      {"/dev/zero", not_a_file},
      {folder, "other: watermark image load failed: Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Image img = test::solid_rgba(8, 8, {0, 0, 0, 255});
    auto failed = overlay_image_watermark(img, mark(c.path, 10, WP::center, 1, 0));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(pipeline_error_message(failed.error()), c.expected);
    // ... as an input image does.
    auto input = load_image_oriented(c.path, false);
    ASSERT_FALSE(input.ok());
    EXPECT_EQ("other: watermark image load failed: " + input.error().message, c.expected);
  }
}

TEST_F(ImageWatermarkTest, UndecodableFileFailsWithTheCodecText) {
  const std::string path = dir_.file("broken.png");
  test::write_bytes(path, "not a png at all");
  Image img = test::solid_rgba(8, 8, {0, 0, 0, 255});
  auto result = overlay_image_watermark(img, mark(path, 10, WP::center, 1, 0));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::other);
  EXPECT_EQ(result.error().message.rfind("watermark image load failed: ", 0), 0u)
      << result.error().message;
}

TEST_F(ImageWatermarkTest, OversizedScaledWatermarkFailsInsteadOfAllocating) {
  // A 60000 x 1 strip at 100 % of a 1000-pixel side would be 60000000 x 1000 pixels.
  const auto path = save("strip.png", test::solid_rgba(60000, 1, {9, 9, 9, 255}));
  Image img = test::solid_rgba(1000, 1000, {0, 0, 0, 255});
  auto result = overlay_image_watermark(img, mark(path, 100, WP::center, 1, 0));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(pipeline_error_message(result.error()),
            "other: scaled watermark of 60000000 x 1000 pixels exceeds the 1024 MiB limit");
}

TEST_F(ImageWatermarkTest, EffectsStageDrawsTheWatermarkOverATransparentCorner) {
  const auto path = save("grey.png", test::solid_rgba(2, 2, {90, 90, 90, 255}));
  Effects e;
  e.round_radius = 3;
  e.image_watermark = mark(path, 20, WP::top_left, 0.5f, 0);  // 2 x 2 on a 10 x 10 image
  auto out = apply_effects(test::solid_rgb(10, 10, {10, 10, 10}), e);
  ASSERT_TRUE(out.ok());
  // (0, 0) was made (0, 0, 0, 0) by the corner; the watermark gives it alpha k = 127.
  EXPECT_EQ(pixel(*out, 0, 0), (Rgba{44, 44, 44, 127}));
  EXPECT_EQ(pixel(*out, 9, 9), (Rgba{0, 0, 0, 0}));

  e.image_watermark->path = dir_.file("gone.png");
  auto failed = apply_effects(test::solid_rgb(10, 10, {10, 10, 10}), e);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(pipeline_error_message(failed.error()),
            "other: watermark image load failed: No such file or directory (os error 2)");
}

}  // namespace
}  // namespace kiv
