// The per-image memory budget: the estimated peak of each stage, and runs above the budget
// failing before the stage that would take the memory.
#include <gtest/gtest.h>

#include <sys/sysinfo.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kiv/pipeline.hpp"
#include "pipeline_fixtures.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;

constexpr uint64_t kGiB = 1ull << 30;
constexpr uint64_t kTwoGiB = 2 * kGiB;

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
    const RunFootprint f =
        estimate_run_footprint(c.width, c.height, c.layout, c.options, c.output, kTwoGiB);
    if (c.over_in != nullptr) {
      EXPECT_GT(f.bytes, kTwoGiB);
      EXPECT_STREQ(f.stage, c.over_in);
    } else {
      EXPECT_LE(f.bytes, kTwoGiB) << f.stage;
      // Never less than the decoded image itself.
      EXPECT_GE(f.bytes, uint64_t{c.width} * c.height * bytes_per_pixel(c.layout));
    }
  }
}

TEST(RunFootprint, EachFormatsEncoderIsItsOwnStage) {
  // Kept at its size, the image's encoding outweighs the copy of the resize stage, so the
  // estimate names the encoder. Towards a size, a format without such an encoder is refused
  // before encoding and its stage is never counted.
  const struct {
    const char* output;
    bool target_size;
    const char* stage;
  } cases[] = {
      {"out.jpg", false, "encoding as JPEG"},  {"out.jpg", true, "encoding as JPEG towards a size"},
      {"out.png", false, "encoding as PNG"},   {"out.png", true, "encoding as PNG towards a size"},
      {"out.webp", false, "encoding as WebP"}, {"out.webp", true, "encoding as WebP"},
      {"out.bmp", false, "encoding as BMP"},   {"out.gif", false, "encoding as GIF"},
      {"out.tif", false, "encoding as TIFF"},  {"out.bmp", true, "resizing"},
      {"out.gif", true, "resizing"},           {"out.tif", true, "resizing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.output) + (c.target_size ? " towards a size" : ""));
    PipelineOptions options = exact(1000, 700);
    if (c.target_size) options.save.target_size_kb = 100;
    const RunFootprint f =
        estimate_run_footprint(1000, 700, PixelLayout::rgba8, options, c.output, UINT64_MAX);
    EXPECT_STREQ(f.stage, c.stage);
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
  auto f = estimate_file_footprint(input, dir.file("out.png"), options, kTwoGiB);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->width, 32000u);
  EXPECT_EQ(f->height, 8000u);
  EXPECT_STREQ(f->stage, "encoding as PNG");
  // Without turning upright the image keeps its header's sides.
  options.auto_orient = false;
  f = estimate_file_footprint(input, dir.file("out.png"), options, kTwoGiB);
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(f->width, 2000u);
  EXPECT_EQ(f->height, 8000u);
  EXPECT_FALSE(
      estimate_file_footprint(dir.file("missing.png"), dir.file("out.png"), options, kTwoGiB));
}

TEST(RunFootprint, TheDecodersOwnBuffersCountWhileDecoding) {
  // A progressive JPEG is read whole into coefficient arrays (2 bytes a pixel for each of its
  // three full-size components here) beside the image; a baseline one is decoded row by row.
  test::TempDir dir;
  const Image picture = test::gradient(1024, 768, PixelLayout::rgb8);
  PipelineOptions small;
  small.resize.mode.kind = ResizeKind::longest_edge;
  small.resize.mode.px = 64;
  small.auto_orient = false;
  const uint64_t rgba = 1024 * 768 * 4;
  const uint64_t coefficients = 1024 * 768 * 3 * 2;
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const std::string input = dir.file("photo.jpg");
    test::write_bytes(input, test::encode_jpeg(picture, 90, progressive));
    auto f = estimate_file_footprint(input, dir.file("out.bmp"), small, kTwoGiB);
    ASSERT_TRUE(f.has_value());
    // Beside a 64-pixel thumbnail the decoded image alone is the resize's largest part.
    EXPECT_STREQ(f->stage, progressive ? "decoding" : "resizing");
    if (progressive) {
      EXPECT_GE(f->bytes, rgba + coefficients);
    }
  }
}

TEST(RunFootprint, CameraPhotosFitTheBudgetOfALargerMachine) {
  PipelineOptions webp;
  webp.save.format = OutputFormat::webp;
  PipelineOptions png_target;
  png_target.save.format = OutputFormat::png;
  png_target.save.target_size_kb = 4000;
  // What one image may use on a machine of 24 GiB: half of it.
  const uint64_t budget = 12 * kGiB;
  const struct {
    const char* name;
    uint32_t width, height;
    PipelineOptions options;
    bool above_two_gib;  // refused when one image could take no more than 2 GiB
  } cases[] = {
      {"56 MP to WebP", 10000, 5625, webp, true},
      {"64 MP to WebP", 8000, 8000, webp, true},
      {"48 MP to PNG towards a size", 8000, 6000, png_target, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineOptions full_size = c.options;
    full_size.resize.mode.px = c.width;
    const RunFootprint f =
        estimate_run_footprint(c.width, c.height, PixelLayout::rgb8, full_size, "out", budget);
    EXPECT_EQ(f.bytes > kTwoGiB, c.above_two_gib) << f.bytes;
    EXPECT_LE(f.bytes, budget);
  }
}

// The cgroup hierarchy of a fake machine: /proc/self/cgroup names `own`, and each entry of
// `limits` writes memory.max at one level of it.
struct FakeCgroups {
  test::TempDir dir;
  MemorySources sources(uint64_t physical, const std::string& self_line,
                        const std::vector<std::pair<std::string, std::string>>& limits) const {
    for (const auto& [level, text] : limits) {
      fs::create_directories(dir.file("sys" + level));
      test::write_bytes(dir.file("sys" + level + "/memory.max"), text);
    }
    test::write_bytes(dir.file("self-cgroup"), self_line);
    MemorySources s;
    s.physical_bytes = physical;
    s.cgroup_root = dir.file("sys");
    s.self_cgroup = dir.file("self-cgroup");
    return s;
  }
};

TEST(ItemMemoryBudget, HalfOfTheMemoryTheProgramMayUseAndNeverBelowTwoGiB) {
  const uint64_t physical = 24 * kGiB;
  const struct {
    const char* name;
    uint64_t physical;
    const char* self_line;
    std::vector<std::pair<std::string, std::string>> limits;
    uint64_t usable;
  } cases[] = {
      {"no cgroup limit files", physical, "0::/user.slice/app\n", {}, physical},
      {"limit \"max\" everywhere",
       physical,
       "0::/user.slice/app\n",
       {{"/user.slice", "max\n"}, {"/user.slice/app", "max\n"}},
       physical},
      {"limit on the own cgroup", physical, "0::/app\n", {{"/app", "8589934592\n"}}, 8 * kGiB},
      {"a parent's lower limit holds",
       physical,
       "0::/a/b\n",
       {{"/a", "6442450944\n"}, {"/a/b", "max\n"}},
       6 * kGiB},
      {"the lowest of several",
       physical,
       "0::/a/b\n",
       {{"/a", "10737418240\n"}, {"/a/b", "4294967296\n"}},
       4 * kGiB},
      {"a container's own root", physical, "0::/\n", {{"", "6442450944\n"}}, 6 * kGiB},
      {"a limit above the physical memory",
       physical,
       "0::/app\n",
       {{"/app", "99999999999999\n"}},
       physical},
      {"cgroup v1 lines only",
       physical,
       "12:memory:/app\n1:cpu:/app\n",
       {{"/app", "1073741824\n"}},
       physical},
      {"v2 line among v1 lines",
       physical,
       "12:memory:/x\n0::/app\n",
       {{"/app", "8589934592\n"}},
       8 * kGiB},
      {"unreadable limit text", physical, "0::/app\n", {{"/app", "lots\n"}}, physical},
      {"empty limit file", physical, "0::/app\n", {{"/app", ""}}, physical},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCgroups fake;
    const MemorySources sources = fake.sources(c.physical, c.self_line, c.limits);
    EXPECT_EQ(usable_memory_bytes(sources), c.usable);
    EXPECT_EQ(item_memory_budget(sources), c.usable / 2);
  }
  // A small machine or a tight cgroup still lets one image take 2 GiB.
  FakeCgroups small;
  EXPECT_EQ(item_memory_budget(small.sources(2 * kGiB, "0::/\n", {})), kTwoGiB);
  FakeCgroups tight;
  EXPECT_EQ(item_memory_budget(tight.sources(physical, "0::/app\n", {{"/app", "1073741824"}})),
            kTwoGiB);
  // Without a readable /proc/self/cgroup only the physical memory counts.
  MemorySources missing;
  missing.physical_bytes = 16 * kGiB;
  missing.cgroup_root = small.dir.file("nowhere");
  missing.self_cgroup = small.dir.file("nowhere/cgroup");
  EXPECT_EQ(item_memory_budget(missing), 8 * kGiB);
  // This machine's own sources: the physical memory as the kernel reports it (sysinfo, in its
  // own units) and the system's cgroup files.
  const MemorySources here = machine_memory_sources();
  struct sysinfo info {};
  ASSERT_EQ(::sysinfo(&info), 0);
  EXPECT_EQ(here.physical_bytes, uint64_t{info.totalram} * info.mem_unit);
  EXPECT_EQ(here.cgroup_root, "/sys/fs/cgroup");
  EXPECT_EQ(here.self_cgroup, "/proc/self/cgroup");
}

TEST(ProcessOneBudget, ARunAboveTheBudgetFailsBeforeItsStageAndWritesNothing) {
  test::TempDir dir;
  const std::string input = dir.file("in.png");
  test::write_image(input, test::gradient(64, 48, PixelLayout::rgb8), OutputFormat::png);
  PipelineOptions corners = exact(20000, 17000);
  corners.effects.round_radius = 40;
  const struct {
    PipelineOptions options;
    uint64_t budget;
    std::string output;
    std::string starts;
    std::string tail;
  } cases[] = {
      {exact(16383, 16383), kTwoGiB, dir.file("new/big.webp"),
       "other: encoding as WebP (16383 x 16383) would need about ",
       " MiB of memory, more than the 2048 MiB one image may use"},
      {corners, kTwoGiB, dir.file("new/corners.tif"),
       "other: applying the effects (20000 x 17000) would need about ",
       " MiB of memory, more than the 2048 MiB one image may use"},
      // A larger machine's budget is named in the text.
      {exact(16383, 16383), 5 * kGiB, dir.file("new/big.webp"),
       "other: encoding as WebP (16383 x 16383) would need about ",
       " MiB of memory, more than the 5120 MiB one image may use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    auto status = process_one(input, c.output, c.options, c.budget);
    ASSERT_FALSE(status.ok());
    const std::string text = pipeline_error_message(status.error());
    EXPECT_EQ(text.rfind(c.starts, 0), 0u) << text;
    ASSERT_GT(text.size(), c.tail.size());
    EXPECT_EQ(text.substr(text.size() - c.tail.size()), c.tail) << text;
  }
  // A target the resampler refuses by its own cap keeps the resampler's text.
  auto capped = process_one(input, dir.file("new/capped.webp"), exact(30000, 30000), kTwoGiB);
  ASSERT_FALSE(capped.ok());
  EXPECT_EQ(capped.error().kind, ErrorKind::resize_failed);
  EXPECT_FALSE(fs::exists(dir.file("new")));
}

}  // namespace
}  // namespace kiv
