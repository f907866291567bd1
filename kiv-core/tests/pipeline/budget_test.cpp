// The per-image memory budget: the estimated peak of each stage, and runs above the budget
// failing before the stage that would take the memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kiv/pipeline.hpp"
#include "pipeline_fixtures.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;

PipelineOptions exact(uint32_t width, uint32_t height) {
  PipelineOptions options;
  options.resize.mode.kind = ResizeKind::exact;
  options.resize.mode.width = width;
  options.resize.mode.height = height;
  options.resize.no_upscale = false;
  return options;
}

TEST(RunFootprint, StagesAboveTheBudgetAndRunsWithinIt) {
  PipelineOptions corners = exact(20000, 17000);
  corners.effects.round_radius = 40;
  PipelineOptions turned;
  turned.rotate = Rotation::cw90;
  turned.resize.mode.px = 8192;  // the turned image's own width: a copy
  PipelineOptions photo;
  photo.resize.mode.px = 1920;
  PipelineOptions bad_scale;
  bad_scale.resize.mode.kind = ResizeKind::scale;
  bad_scale.resize.mode.factor = 0.0f;
  const struct {
    const char* name;
    uint32_t width, height;
    PixelLayout layout;
    PipelineOptions options;
    const char* output;
    const char* over_in;  // the stage above the budget, or nothing
  } cases[] = {
      // The lossless encoder's working memory is many times the 1 GiB image.
      {"largest WebP", 4, 4, PixelLayout::rgba8, exact(16383, 16383), "out.webp",
       "encoding as WebP"},
      // The RGB image fits every cap, but its RGBA copy beside it does not fit the budget.
      {"RGB with corners", 64, 48, PixelLayout::rgb8, corners, "out.tif", "applying the effects"},
      {"turned 512 MiB", 16384, 8192, PixelLayout::rgba8, turned, "out.tif", nullptr},
      {"camera photo", 6000, 4000, PixelLayout::rgb8, photo, "out.jpg", nullptr},
      {"camera photo, full size", 6000, 4000, PixelLayout::rgb8, PipelineOptions{}, "out.webp",
       nullptr},
      {"options its stage refuses", 64, 48, PixelLayout::rgb8, bad_scale, "out.png", nullptr},
      // Beyond the resampler's own cap: the resize stage fails with its own text.
      {"target above the resize cap", 64, 48, PixelLayout::rgb8, exact(30000, 30000), "out.webp",
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunFootprint f = estimate_run_footprint(c.width, c.height, c.layout, c.options, c.output);
    if (c.over_in != nullptr) {
      EXPECT_GT(f.bytes, kItemMemoryBudgetBytes);
      EXPECT_STREQ(f.stage, c.over_in);
    } else {
      EXPECT_LE(f.bytes, kItemMemoryBudgetBytes) << f.stage;
      // Never less than the decoded image itself.
      EXPECT_GE(f.bytes, uint64_t{c.width} * c.height * bytes_per_pixel(c.layout));
    }
  }
}

TEST(RunFootprint, AFileIsEstimatedFromItsHeaderInEitherOrientation) {
  test::TempDir dir;
  const std::string input = dir.file("tall.png");
  test::write_image(input, test::gradient(16, 64, PixelLayout::rgb8), OutputFormat::png);
  PipelineOptions options;
  options.resize.mode.kind = ResizeKind::height;
  options.resize.no_upscale = false;
  options.resize.mode.px = 8000;  // 2000 x 8000 upright, 32000 x 8000 if EXIF turns it
  auto f = estimate_file_footprint(input, dir.file("out.png"), options);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->width, 32000u);
  EXPECT_EQ(f->height, 8000u);
  EXPECT_STREQ(f->stage, "encoding as PNG");
  // Without turning upright the image keeps its header's sides.
  options.auto_orient = false;
  f = estimate_file_footprint(input, dir.file("out.png"), options);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->width, 2000u);
  EXPECT_EQ(f->height, 8000u);
  EXPECT_FALSE(estimate_file_footprint(dir.file("missing.png"), dir.file("out.png"), options));
}

TEST(ProcessOneBudget, ARunAboveTheBudgetFailsBeforeItsStageAndWritesNothing) {
  test::TempDir dir;
  const std::string input = dir.file("in.png");
  test::write_image(input, test::gradient(64, 48, PixelLayout::rgb8), OutputFormat::png);
  PipelineOptions corners = exact(20000, 17000);
  corners.effects.round_radius = 40;
  const struct {
    PipelineOptions options;
    std::string output;
    std::string starts;
  } cases[] = {
      {exact(16383, 16383), dir.file("new/big.webp"),
       "other: encoding as WebP (16383 x 16383) would need about "},
      {corners, dir.file("new/corners.tif"),
       "other: applying the effects (20000 x 17000) would need about "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto status = process_one(input, c.output, c.options);
    ASSERT_FALSE(status.ok());
    const std::string text = pipeline_error_message(status.error());
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
    const std::string tail = " MiB of memory, more than the 2048 MiB one image may use";
    ASSERT_GT(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  }
  // A target the resampler refuses by its own cap keeps the resampler's text.
  auto capped = process_one(input, dir.file("new/capped.webp"), exact(30000, 30000));
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error().kind, ErrorKind::resize_failed);
  EXPECT_FALSE(fs::exists(dir.file("new")));
}

}  // namespace
}  // namespace kiv
