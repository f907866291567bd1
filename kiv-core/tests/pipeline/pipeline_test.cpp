// process_one end to end: the stages, their gates and what is (not) written.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kiv/decode.hpp"
#include "kiv/pipeline.hpp"
#include "pipeline_fixtures.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;

PipelineOptions resize_to_width(uint32_t px, std::optional<OutputFormat> format = std::nullopt) {
  PipelineOptions options;
  options.resize.mode.kind = ResizeKind::width;
  options.resize.mode.px = px;
  options.save.format = format;
  return options;
}

struct Decoded {
  uint32_t width = 0, height = 0;
  PixelLayout layout{};
};
Decoded decoded(const std::string& path) {
  auto image = decode_image(path);
  EXPECT_TRUE(image.ok()) << path << ": " << pipeline_error_message(image.error());
  if (!image.ok()) return {};
  return {image->width, image->height, image->layout};
}

TEST(HasEffects, AnyMemberSetTurnsTheStageOn) {
  EXPECT_FALSE(has_effects(Effects{}));
  const auto with = [](auto change) {
    Effects e;
    change(e);
    return has_effects(e);
  };
  EXPECT_TRUE(with([](Effects& e) { e.round_radius = 0; }));
  EXPECT_TRUE(with([](Effects& e) { e.color.brightness = -1; }));
  EXPECT_TRUE(with([](Effects& e) { e.color.contrast = 1; }));
  EXPECT_TRUE(with([](Effects& e) { e.color.saturation = 1; }));
  EXPECT_TRUE(with([](Effects& e) { e.color.sharpen = 1; }));
  EXPECT_TRUE(with([](Effects& e) { e.text_watermark = TextWatermark{}; }));
  EXPECT_TRUE(with([](Effects& e) { e.image_watermark = ImageWatermark{}; }));
}

class ProcessOne : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string input = dir.file("in.png");
  void SetUp() override {
    test::write_image(input, test::gradient(64, 48, PixelLayout::rgb8), OutputFormat::png);
  }
};

TEST_F(ProcessOne, EveryOutputFormatWritesADecodableResizedFile) {
  const std::pair<OutputFormat, const char*> formats[] = {
      {OutputFormat::jpeg, "jpg"}, {OutputFormat::png, "png"}, {OutputFormat::webp, "webp"},
      {OutputFormat::bmp, "bmp"},  {OutputFormat::gif, "gif"}, {OutputFormat::tiff, "tiff"},
  };
  for (const auto& [format, ext] : formats) {
    const std::string output = dir.file(std::string("sub/out.") + ext);
    auto status = process_one(input, output, resize_to_width(32, format));
    ASSERT_TRUE(status.ok()) << ext << ": " << pipeline_error_message(status.error());
    auto out = decoded(output);
    EXPECT_EQ(out.width, 32u) << ext;
    EXPECT_EQ(out.height, 24u) << ext;
  }
  // keeporiginal and an absent format follow the output's extension.
  ASSERT_TRUE(
      process_one(input, dir.file("kept.bmp"), resize_to_width(16, OutputFormat::keeporiginal))
          .ok());
  EXPECT_EQ(test::read_bytes(dir.file("kept.bmp")).substr(0, 2), "BM");
}

TEST_F(ProcessOne, OutputEqualToInputReplacesTheInput) {
  ASSERT_TRUE(process_one(input, input, resize_to_width(20)).ok());
  auto out = decoded(input);
  EXPECT_EQ(out.width, 20u);
  EXPECT_EQ(out.height, 15u);
  // The target-size writer replaces it the same way.
  PipelineOptions target = resize_to_width(10);
  target.save.target_size_kb = 50;
  ASSERT_TRUE(process_one(input, input, target).ok());
  EXPECT_EQ(decoded(input).width, 10u);
  // Nothing but the replaced file is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST_F(ProcessOne, AFailedEncodeLeavesTheInputIntact) {
  // A 16-bit image kept at its size reaches the encoder as 16-bit, which GIF refuses.
  const std::string deep = dir.file("deep.tiff");
  test::write_image(deep, test::gradient(8, 8, PixelLayout::rgb16), OutputFormat::tiff);
  const std::string before = test::read_bytes(deep);
  auto status = process_one(deep, deep, resize_to_width(100, OutputFormat::gif));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().kind, ErrorKind::image_codec);
  EXPECT_EQ(test::read_bytes(deep), before);
}

TEST_F(ProcessOne, EffectsRunOnlyWhenSomethingIsSet) {
  // The size does not change, so without effects the RGB8 input stays RGB8 (PNG colour type 2);
  // a corner radius of 0 still runs the effects stage, whose result is RGBA8 (type 6).
  PipelineOptions options = resize_to_width(200, OutputFormat::png);
  ASSERT_TRUE(process_one(input, dir.file("plain.png"), options).ok());
  EXPECT_EQ(test::png_header(test::read_bytes(dir.file("plain.png")))->color_type, 2);

  options.effects.round_radius = 0;
  ASSERT_TRUE(process_one(input, dir.file("effects.png"), options).ok());
  EXPECT_EQ(test::png_header(test::read_bytes(dir.file("effects.png")))->color_type, 6);
}

TEST_F(ProcessOne, SixteenBitInputKeptAtItsSizeReachesTheEncoderAsSixteenBit) {
  const std::string deep = dir.file("deep.tiff");
  test::write_image(deep, test::gradient(8, 8, PixelLayout::rgb16), OutputFormat::tiff);
  ASSERT_TRUE(process_one(deep, dir.file("out.tiff"), resize_to_width(100)).ok());
  EXPECT_EQ(decoded(dir.file("out.tiff")).layout, PixelLayout::rgb16);
}

TEST_F(ProcessOne, TargetSizeWinsOverQuality) {
  const std::string big = dir.file("big.png");
  test::write_image(big, test::gradient(256, 256, PixelLayout::rgb8), OutputFormat::png);
  PipelineOptions options = resize_to_width(256, OutputFormat::jpeg);
  options.save.quality = 100;
  ASSERT_TRUE(process_one(big, dir.file("q100.jpg"), options).ok());
  const auto full = fs::file_size(dir.file("q100.jpg"));

  // A target far below the quality-100 size: the quality search runs and the given quality is
  // not used.
  options.save.target_size_kb = std::max<uint32_t>(1, static_cast<uint32_t>(full / 1024 / 4));
  ASSERT_TRUE(process_one(big, dir.file("target.jpg"), options).ok());
  EXPECT_LT(fs::file_size(dir.file("target.jpg")), full / 2);
}

TEST_F(ProcessOne, OrientationThenRotation) {
  const std::string turned = dir.file("turned.jpg");
  test::write_bytes(turned,
                    test::jpeg_with_orientation(test::gradient(40, 20, PixelLayout::rgb8), 6));
  PipelineOptions options = resize_to_width(1000, OutputFormat::png);
  ASSERT_TRUE(process_one(turned, dir.file("upright.png"), options).ok());
  EXPECT_EQ(decoded(dir.file("upright.png")).width, 20u);

  options.auto_orient = false;
  ASSERT_TRUE(process_one(turned, dir.file("stored.png"), options).ok());
  EXPECT_EQ(decoded(dir.file("stored.png")).width, 40u);

  options.auto_orient = true;
  options.rotate = Rotation::cw90;
  ASSERT_TRUE(process_one(turned, dir.file("rotated.png"), options).ok());
  EXPECT_EQ(decoded(dir.file("rotated.png")).width, 40u);
}

TEST_F(ProcessOne, FailureBeforeTheWriteStageWritesNothing) {
  const std::string output = dir.file("new/folder/out.jpg");
  auto missing = process_one(dir.file("missing.png"), output, resize_to_width(10));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, ErrorKind::image_codec);

  test::write_bytes(dir.file("broken.jpg"), "\xff\xd8 not really a jpeg");
  auto broken = process_one(dir.file("broken.jpg"), output, resize_to_width(10));
  ASSERT_FALSE(broken.ok());
  EXPECT_EQ(broken.error().kind, ErrorKind::image_codec);

  EXPECT_FALSE(fs::exists(dir.file("new")));
}

TEST_F(ProcessOne, AFormatThatCannotBeResolvedFailsWhereTheEncodingStarts) {
  // The run's format is settled before decoding, but an output without one is reported only
  // after the earlier stages and once the folders are made, towards a size or not, and ahead of
  // a zero target.
  PipelineOptions zero_target = resize_to_width(10);
  zero_target.save.target_size_kb = 0;
  const struct {
    const char* name;
    std::string input;
    PipelineOptions options;
    ErrorKind kind;
    bool folder_made;
  } cases[] = {
      {"an unreadable input first", dir.file("missing.png"), resize_to_width(10),
       ErrorKind::image_codec, false},
      {"then the format", input, resize_to_width(10), ErrorKind::unsupported_format, true},
      {"ahead of a zero target", input, zero_target, ErrorKind::unsupported_format, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir out;
    auto status = process_one(c.input, out.file("new/out"), c.options);
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, c.kind);
    if (c.kind == ErrorKind::unsupported_format) {
      EXPECT_EQ(pipeline_error_message(status.error()), "unsupported format: (none)");
    }
    EXPECT_EQ(fs::is_directory(out.file("new")), c.folder_made);
    EXPECT_FALSE(fs::exists(out.file("new/out")));
  }
}

#if !defined( \
    __SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs an unlimited address space
// With the address space capped so that a decoded 4096 x 4096 image fits but a second one does
// not, turning it (by EXIF orientation or by the rotate option) fails as an error of the run
// instead of throwing out of process_one.
void turn_with_too_little_memory(const std::string& dir) {
  kiv::test::cap_address_space(72u << 20);
  PipelineOptions rotate = resize_to_width(10, OutputFormat::png);
  rotate.rotate = Rotation::cw90;
  PipelineOptions orient = resize_to_width(10, OutputFormat::png);
  for (const auto& [input, options] :
       {std::pair{dir + "/big.png", rotate}, std::pair{dir + "/big6.jpg", orient}}) {
    Status done{};
    try {
      done = process_one(input, dir + "/out.png", options);
    } catch (...) {
      std::exit(3);
    }
    if (done.ok()) std::exit(4);
    std::fprintf(stderr, "%s\n", pipeline_error_message(done.error()).c_str());
  }
  std::exit(0);
}

TEST_F(ProcessOne, ATurnThatCannotBeAllocatedIsAnError) {
  {
    const Image big = test::solid_rgb(4096, 4096, {1, 2, 3});
    test::write_image(dir.file("big.png"), big, OutputFormat::png);
    test::write_bytes(dir.file("big6.jpg"), test::jpeg_with_orientation(big, 6));
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(turn_with_too_little_memory(dir.path()), testing::ExitedWithCode(0),
              "image decode/encode error: unable to allocate a 4096x4096 image buffer");
}
#endif

// A real photo through every output format, when the corpus is present.
TEST(ProcessOneRealPhoto, EveryFormat) {
  const char* relative = "usr/share/libjxl-testdata/jxl/flower/flower.png.im_q85_420.jpg";
  auto photo = test::corpus_file(relative);
  // scripts/test fetches the corpus; once a folder is named, a missing photo is a failure.
  if (!photo && test::corpus_root()) {
    FAIL() << "not in KIV_CORPUS_DIR: " << relative;
  }
  if (!photo) GTEST_SKIP() << "set KIV_CORPUS_DIR to the unpacked libjxl-testdata package";
  test::TempDir dir;
  const auto source = decoded(*photo);
  for (const char* ext : {"jpg", "png", "webp", "bmp", "gif", "tiff"}) {
    PipelineOptions options;
    options.resize.mode.kind = ResizeKind::longest_edge;
    options.resize.mode.px = 600;
    const std::string output = dir.file(std::string("flower.") + ext);
    auto status = process_one(*photo, output, options);
    ASSERT_TRUE(status.ok()) << ext << ": " << pipeline_error_message(status.error());
    auto out = decoded(output);
    EXPECT_EQ(std::max(out.width, out.height), 600u) << ext;
    EXPECT_EQ(out.width > out.height, source.width > source.height) << ext;
  }
}

}  // namespace
}  // namespace kiv
