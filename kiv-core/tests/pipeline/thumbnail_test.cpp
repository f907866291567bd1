// Base64 and the PNG thumbnails as data URLs.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "kiv/decode.hpp"
#include "kiv/encode.hpp"
#include "kiv/pipeline.hpp"
#include "pipeline_fixtures.hpp"

namespace kiv {
namespace {

std::string b64(const std::string& bytes) {
  return base64_encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Each pair maps raw bytes to their expected text; the "\xfb\xff" case reaches both ends of the
// alphabet: bits 111110 111111 1111 plus two zero fill bits give 62 '+', 63 '/', 60 '8' and one
// '=' for the missing third byte.
TEST(Base64, StandardAlphabetWithPadding) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {"\xfb\xff", "+/8="},
      {std::string("\0\0\0", 3), "AAAA"},
      {"\xff\xff\xff", "////"},
  };
  // The text is streamed on failure so the failing case can be named.
  for (const auto& [bytes, text] : cases) EXPECT_EQ(b64(bytes), text) << text;

  std::string all;
  for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
  const std::string encoded = b64(all);
  // 256 bytes are 85 full groups of three plus one lone byte, so 86 groups of four characters give
  // 344, the last one ending in "==". The next check shows that no line breaks are inserted
  // however long the output.
  EXPECT_EQ(encoded.size(), 344u);
  EXPECT_EQ(encoded.find_first_of("\r\n"), std::string::npos);
  // Round trip through the test's own decoder, so every byte value 0 to 255 must survive encoding.
  EXPECT_EQ(test::base64_decode(encoded), all);
}

// The PNG inside a thumbnail data URL, after checking the URL's form.
std::string png_of(const std::string& url) {
  const std::string prefix = "data:image/png;base64,";
  // rfind at position 0 only matches a prefix, so this checks that the URL starts with the PNG
  // data URL header.
  EXPECT_EQ(url.rfind(prefix, 0), 0u) << url.substr(0, 40);
  const std::string payload = url.substr(prefix.size());
  EXPECT_EQ(payload.size() % 4, 0u);
  auto png = test::base64_decode(payload);
  // On a bad payload value_or gives an empty string, which png_header then rejects, failing the
  // caller's ASSERT.
  EXPECT_TRUE(png.has_value());
  return png.value_or("");
}

// Input size, layout and max edge, then the expected PNG header fields; colour types follow PNG: 0
// grey, 2 RGB, 4 grey with alpha, 6 RGBA.
struct ThumbCase {
  uint32_t width, height;
  PixelLayout layout;
  uint32_t max_edge;
  uint32_t out_width, out_height;
  int bit_depth, color_type;
};

TEST(ThumbnailDataUrl, LongestEdgeRuleAndOwnLayout) {
  using L = PixelLayout;
  // The longest edge is scaled to max_edge and the other follows: 100x50 at 64 gives 64 and
  // 50*64/100 = 32; at 10 it gives 10x5. An edge equal to max_edge, as in 100 at 100, counts as
  // small enough.
  const ThumbCase cases[] = {
      // Reduced on the longest side; a real resize gives 8-bit RGB or RGBA.
      {100, 50, L::rgba8, 64, 64, 32, 8, 6},
      {50, 100, L::rgb8, 64, 32, 64, 8, 2},
      {100, 50, L::rgb16, 10, 10, 5, 8, 2},
      {100, 50, L::rgba32f, 10, 10, 5, 8, 6},
      // Small enough: size and layout are kept, 16-bit included; never enlarged.
      {100, 50, L::rgba8, 128, 100, 50, 8, 6},
      {100, 50, L::rgba8, 100, 100, 50, 8, 6},
      {30, 20, L::l16, 64, 30, 20, 16, 0},
      {30, 20, L::la8, 64, 30, 20, 8, 4},
      {30, 20, L::l8, 64, 30, 20, 8, 0},
      {30, 20, L::rgb16, 64, 30, 20, 16, 2},
      {30, 20, L::rgba16, 64, 30, 20, 16, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " layout "
                                      << static_cast<int>(c.layout) << " max " << c.max_edge);
    auto url = thumbnail_data_url(test::gradient(c.width, c.height, c.layout), c.max_edge);
    ASSERT_TRUE(url.ok()) << pipeline_error_message(url.error());
    auto header = test::png_header(png_of(*url));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->width, c.out_width);
    EXPECT_EQ(header->height, c.out_height);
    EXPECT_EQ(header->bit_depth, c.bit_depth);
    EXPECT_EQ(header->color_type, c.color_type);
  }
}

TEST(ThumbnailDataUrl, ReducedLayoutsGiveThePixelsOfTheirWidenedImage) {
  // Grey, grey with alpha, 16-bit and float images are reduced as stored; the thumbnail is the
  // one of the same image widened to 8-bit RGB or RGBA first, to the byte.
  for (PixelLayout layout : {PixelLayout::l8, PixelLayout::la8, PixelLayout::l16, PixelLayout::la16,
                             PixelLayout::rgba16, PixelLayout::rgb32f}) {
    SCOPED_TRACE(static_cast<int>(layout));
    const Image image = test::gradient(90, 70, layout);
    // The reference is widened with alpha kept when the layout has it, matching the RGB/RGBA
    // choice expected of the thumbnail.
    auto wide = has_alpha(layout) ? to_rgba8(image) : to_rgb8(image);
    ASSERT_TRUE(wide.ok());
    auto stored = thumbnail_data_url(image, 64);
    auto widened = thumbnail_data_url(*wide, 64);
    ASSERT_TRUE(stored.ok()) << pipeline_error_message(stored.error());
    ASSERT_TRUE(widened.ok());
    // Whole data URLs are compared, so the encoded PNGs must match to the byte.
    EXPECT_EQ(*stored, *widened);
  }
}

TEST(ThumbnailDataUrl, FloatTiffKeptAtItsSizeGivesTheSavedPngPixels) {
  // A float image no larger than the thumbnail, or previewed at scale 1, reached the PNG writer
  // as float, which it refused: the file had no thumbnail and no preview. Its samples become
  // 8-bit as a PNG save makes them: NaN and below 0 give 0, 1 and above 255.
  const float values[] = {std::nanf(""), INFINITY, -INFINITY, 1.5f, -0.5f, 0.25f, 0.5f, 1.0f};
  // Expected 8-bit value for each entry of values, scaled by 255 and rounded: 0.25 gives 63.75, so
  // 64; 0.5 gives 127.5, so 128.
  const uint8_t eight_bit[] = {0, 255, 0, 255, 0, 64, 128, 255};
  constexpr uint32_t kWidth = 8, kHeight = 3;
  struct Case {
    const char* name;
    uint16_t samples, photometric;
    // Channels expected in the saved PNG: a float grey image comes out as 3-channel RGB.
    int channels;
  } cases[] = {
      {"grey", 1, PHOTOMETRIC_MINISBLACK, 3},
      {"rgb", 3, PHOTOMETRIC_RGB, 3},
      {"rgba", 4, PHOTOMETRIC_RGB, 4},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Row y holds the values shifted by y places, in every channel.
    std::vector<float> samples;
    // With a width of 8, every row holds all eight values, each row starting one place further
    // along.
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x)
        samples.insert(samples.end(), c.samples, values[(x + y) % 8]);
    }
    // 32 bits per sample with the IEEE float sample format makes a float TIFF.
    test::TiffSpec spec{kWidth, kHeight, c.samples, 32, c.photometric, SAMPLEFORMAT_IEEEFP};
    const std::string path = dir.file(std::string(c.name) + ".tif");
    test::write_tiff(path, spec, samples.data());

    auto image = load_image_oriented(path, true);
    ASSERT_TRUE(image.ok()) << pipeline_error_message(image.error());
    // Four bytes per sample shows the image is still float when it reaches save_image and the
    // thumbnail code.
    ASSERT_EQ(bytes_per_sample(image->layout), 4u);
    const std::string saved = dir.file(std::string(c.name) + ".png");
    ASSERT_TRUE(save_image(*image, saved, SaveOptions{}).ok());
    const test::Raster want = test::decode_png(test::to_bytes(test::read_bytes(saved)));
    ASSERT_TRUE(want.ok);
    ASSERT_EQ(want.channels, c.channels);
    for (uint32_t y = 0; y < kHeight; ++y) {
      for (uint32_t x = 0; x < kWidth; ++x) {
        const uint8_t* px = want.pixels.data() + (size_t{y} * kWidth + x) * c.channels;
        // Only the first channel is checked, since every channel holds the same value.
        EXPECT_EQ(px[0], eight_bit[(x + y) % 8]) << x << ", " << y;
      }
    }

    // A scale factor of 1 keeps the size, so the preview reaches the PNG writer in the float
    // layout.
    PipelineOptions scale_one;
    scale_one.resize.mode.kind = ResizeKind::scale;
    scale_one.resize.mode.factor = 1.0f;
    auto previewed = transform_image(std::move(image).value(), scale_one);
    ASSERT_TRUE(previewed.ok()) << pipeline_error_message(previewed.error());
    // The thumbnail's max edge of 64 and the preview's 2048 both exceed 8x3, so neither is
    // resized.
    const std::pair<const char*, PResult<std::string>> urls[] = {
        {"thumbnail", file_thumbnail_data_url(path, 64)},
        {"preview", thumbnail_data_url(*previewed, 2048)},
    };
    for (const auto& [what, url] : urls) {
      SCOPED_TRACE(what);
      ASSERT_TRUE(url.ok()) << pipeline_error_message(url.error());
      const test::Raster got = test::decode_png(test::to_bytes(png_of(*url)));
      ASSERT_TRUE(got.ok);
      EXPECT_EQ(got.width, kWidth);
      EXPECT_EQ(got.height, kHeight);
      EXPECT_EQ(got.bit_depth, 8);
      EXPECT_EQ(got.channels, want.channels);
      // Both must equal the pixels of the saved PNG exactly.
      EXPECT_EQ(got.pixels, want.pixels);
    }
  }
}

TEST(FileThumbnailDataUrl, IgnoresExifOrientation) {
  test::TempDir dir;
  const std::string path = dir.file("turned.jpg");
  test::write_bytes(path,
                    test::jpeg_with_orientation(test::gradient(40, 20, PixelLayout::rgb8), 6));
  // Orientation 6 turns the image a quarter, so an upright result would be 20 wide; the stored
  // 40x20 is expected instead.
  auto url = file_thumbnail_data_url(path, 256);
  ASSERT_TRUE(url.ok()) << pipeline_error_message(url.error());
  auto header = test::png_header(png_of(*url));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->width, 40u);
  EXPECT_EQ(header->height, 20u);

  auto small = file_thumbnail_data_url(path, 10);
  ASSERT_TRUE(small.ok());
  header = test::png_header(png_of(*small));
  ASSERT_TRUE(header.has_value());
  EXPECT_EQ(header->width, 10u);
  // 40x20 at max edge 10 gives 10x5, the stored aspect ratio.
  EXPECT_EQ(header->height, 5u);
}

TEST(FileThumbnailDataUrl, UnreadableFilesAreCodecErrors) {
  test::TempDir dir;
  test::write_bytes(dir.file("broken.png"), "not a png at all");
  // A missing file, a file that is not a PNG and a directory path must each fail as an image_codec
  // error.
  for (const std::string& path : {dir.file("missing.png"), dir.file("broken.png"), dir.path()}) {
    auto url = file_thumbnail_data_url(path, 64);
    ASSERT_FALSE(url.ok()) << path;
    EXPECT_EQ(url.error().kind, ErrorKind::image_codec) << path;
  }
}

}  // namespace
}  // namespace kiv
