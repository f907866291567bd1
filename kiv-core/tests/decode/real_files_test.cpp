// Real files from Debian packages, unpacked with `apt-get download` and `dpkg -x` into the folder
// named by KIV_CORPUS_DIR (scripts/test fetches them). Every test skips when no folder is
// named; once one is, a file that is missing from it fails the test instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "fixtures.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

std::string corpus_file(const std::string& relative) {
  return test::corpus_file(relative).value_or("");
}

bool corpus_given() { return test::corpus_root().has_value(); }

// Leaves the string named by var in scope, empty when the file was not found. A missing file fails
// the test only when a corpus folder is named; otherwise it skips. GTEST_SKIP returns from the
// test, and the caller supplies the final semicolon.
#define REQUIRE_FILE(var, relative)                  \
  const std::string var = corpus_file(relative);     \
  if (var.empty() && corpus_given()) {               \
    FAIL() << "not in KIV_CORPUS_DIR: " << relative; \
  }                                                  \
  if (var.empty()) GTEST_SKIP() << "KIV_CORPUS_DIR is not set"

// Each path is relative to the corpus folder, as laid out by the unpacked packages.
const std::string kXImage = "usr/share/gocode/src/golang.org/x/image/testdata/";
const std::string kGoImage = "usr/share/go-1.19/src/image/testdata/";

// Converts to 8-bit RGBA so that images whose native layouts differ can be compared byte for byte.
// It yields an empty string when to_rgba8 fails.
std::string rgba_bytes(const Image& img) {
  auto rgba = to_rgba8(img);
  if (!rgba) return {};
  return std::string(reinterpret_cast<const char*>(rgba->pixels.data()), rgba->pixels.size());
}

// Each file must decode to exactly the pixels of its PNG twin.
TEST(RealFiles, LosslessFilesMatchTheirPngTwins) {
  // Each entry is a file and a PNG of the same picture. Several TIFF storage variants share one
  // twin, so they must all decode to identical pixels.
  const std::pair<std::string, std::string> pairs[] = {
      {kXImage + "video-001.bmp", kXImage + "video-001.png"},
      {kXImage + "yellow_rose-small.bmp", kXImage + "yellow_rose-small.png"},
      {kXImage + "yellow_rose-small-v5.bmp", kXImage + "yellow_rose-small-v5.png"},
      {kXImage + "colormap.bmp", kXImage + "colormap.png"},
      {kXImage + "video-001.tiff", kXImage + "video-001.png"},
      {kXImage + "video-001-strip-64.tiff", kXImage + "video-001.png"},
      {kXImage + "video-001-tile-64x64.tiff", kXImage + "video-001.png"},
      {kXImage + "video-001-uncompressed.tiff", kXImage + "video-001.png"},
      {kXImage + "bw-deflate.tiff", kXImage + "bw-gopher.png"},
      {kXImage + "bw-packbits.tiff", kXImage + "bw-gopher.png"},
      {kXImage + "bw-gopher_ccittGroup4.tiff", kXImage + "bw-gopher.png"},
      {kXImage + "tux.lossless.webp", kXImage + "tux.png"},
      {kXImage + "yellow_rose.lossless.webp", kXImage + "yellow_rose.png"},
      {kXImage + "gopher-doc.1bpp.lossless.webp", kXImage + "gopher-doc.1bpp.png"},
      {kXImage + "gopher-doc.8bpp.lossless.webp", kXImage + "gopher-doc.8bpp.png"},
  };
  // Counts pairs actually compared, so the test can tell a run with no corpus from one that
  // checked something.
  int compared = 0;
  for (const auto& [file, twin] : pairs) {
    const std::string a = corpus_file(file), b = corpus_file(twin);
    // A missing pair is recorded as a failure but does not stop the remaining pairs from being
    // checked.
    if (a.empty() || b.empty()) {
      if (corpus_given()) ADD_FAILURE() << "not in KIV_CORPUS_DIR: " << file << " or " << twin;
      continue;
    }
    SCOPED_TRACE(file);
    auto img = decode_image(a);
    auto ref = decode_image(b);
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    ASSERT_TRUE(ref.ok()) << pipeline_error_message(ref.error());
    EXPECT_EQ(img->width, ref->width);
    EXPECT_EQ(img->height, ref->height);
    EXPECT_TRUE(rgba_bytes(*img) == rgba_bytes(*ref));
    // The header-only size reader must agree with what the full decode produced.
    EXPECT_EQ(read_image_size(a), std::make_pair(img->width, img->height));
    ++compared;
  }
  // Skipping happens only after the loop, when no folder was named. A named folder with every file
  // missing has already failed through ADD_FAILURE.
  if (compared == 0 && !corpus_given()) GTEST_SKIP() << "KIV_CORPUS_DIR is not set";
}

TEST(RealFiles, SixteenBitTiffKeepsItsDepth) {
  REQUIRE_FILE(rgb, kXImage + "video-001-16bit.tiff");
  REQUIRE_FILE(grey, kXImage + "video-001-gray-16bit.tiff");
  auto a = decode_image(rgb);
  auto b = decode_image(grey);
  ASSERT_TRUE(a.ok()) << pipeline_error_message(a.error());
  ASSERT_TRUE(b.ok()) << pipeline_error_message(b.error());
  EXPECT_EQ(a->layout, PixelLayout::rgb16);
  EXPECT_EQ(b->layout, PixelLayout::l16);
}

// Only the reference file goes through REQUIRE_FILE. The variants are looked up with corpus_file,
// so a missing variant gives an empty path and fails its decode assertion.
TEST(RealFiles, JpegVariantsDecode) {
  REQUIRE_FILE(reference, kGoImage + "video-001.jpeg");
  // The variants differ in progression, chroma subsampling and colour model: plain, RGB and CMYK
  // encodings. Every one must come out as 8-bit RGB at the same 150 x 103 size.
  for (const char* name :
       {"video-001.progressive.jpeg", "video-001.q50.410.jpeg",
        "video-001.q50.411.progressive.jpeg", "video-001.q50.440.jpeg", "video-001.rgb.jpeg",
        "video-001.cmyk.jpeg", "video-001.separate.dc.progression.progressive.jpeg"}) {
    SCOPED_TRACE(name);
    auto img = decode_image(corpus_file(kGoImage + name));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, PixelLayout::rgb8);
    EXPECT_EQ(img->width, 150u);
    EXPECT_EQ(img->height, 103u);
  }
  auto grey = decode_image(corpus_file(kGoImage + "video-005.gray.jpeg"));
  ASSERT_TRUE(grey.ok());
  EXPECT_EQ(grey->layout, PixelLayout::l8);
}

// The decoder must refuse this file rather than return the partial, low-detail image the early
// scans would give.
TEST(RealFiles, ProgressiveJpegWithoutItsLastScansIsRefused) {
  // Four scans of ten, then the end marker: the picture would come out blurred.
  REQUIRE_FILE(truncated, kGoImage + "video-001.progressive.truncated.jpeg");
  auto img = decode_image(truncated);
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(pipeline_error_message(img.error()),
            "image decode/encode error: the JPEG file ends before every scan of its image has "
            "come");
}

TEST(RealFiles, PngSuiteDecodes) {
  REQUIRE_FILE(dir, "usr/share/go-1.19/src/image/png/testdata/pngsuite");
  int decoded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string path = entry.path().string();
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(path);
    auto img = decode_image(path);
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    // basn0g16 is 16-bit grey, basn3p04 a 4-bit palette: the name's depth survives.
    const std::string name = entry.path().filename().string();
    // rfind with a start position of 0 matches only at the beginning, so this tests whether the
    // name starts with the prefix.
    if (name.rfind("basn0g16", 0) == 0) {
      EXPECT_EQ(img->layout, PixelLayout::l16);
    }
    if (name.rfind("basn3p04", 0) == 0) {
      // A 4-bit palette is expanded to 8-bit RGB, not kept as indices.
      EXPECT_EQ(img->layout, PixelLayout::rgb8);
    }
    if (name.rfind("basn6a16", 0) == 0) {
      EXPECT_EQ(img->layout, PixelLayout::rgba16);
    }
    ++decoded;
  }
  // Guards against an empty or wrong directory passing with nothing decoded.
  EXPECT_GT(decoded, 20);
}

TEST(RealFiles, GifVariants) {
  REQUIRE_FILE(plain, kGoImage + "video-001.gif");
  auto a = decode_image(plain);
  // The interlaced file is not checked by REQUIRE_FILE, so its absence shows up as a failed
  // decode.
  auto b = decode_image(corpus_file(kGoImage + "video-001.interlaced.gif"));
  ASSERT_TRUE(a.ok()) << pipeline_error_message(a.error());
  ASSERT_TRUE(b.ok()) << pipeline_error_message(b.error());
  EXPECT_EQ(a->layout, PixelLayout::rgba8);
  // De-interlacing must put every row back where the plain file has it.
  EXPECT_TRUE(rgba_bytes(*a) == rgba_bytes(*b));
}

TEST(RealFiles, ExifOrientationSamples) {
  const std::string exif = "usr/share/gocode/src/github.com/rwcarlsen/goexif/exif/";
  const std::string samples = exif + "samples/";
  REQUIRE_FILE(first, samples + "f1-exif.jpg");
  // Files f1 to f8 carry in their names the orientation value the reader must report.
  for (uint16_t value = 1; value <= 8; ++value) {
    SCOPED_TRACE(value);
    const std::string path = corpus_file(samples + "f" + std::to_string(value) + "-exif.jpg");
    EXPECT_EQ(read_exif_orientation(path), value);
  }
  // Damaged blocks are absorbed. The huge-tag and max-uint32 files are cut off after 64 KiB of
  // EXIF, before any frame header: they fail as images, but not in the EXIF reader.
  const std::pair<const char*, bool> damaged[] = {{"corrupt/infinite_loop_exif.jpg", true},
                                                  {"corrupt/huge_tag_exif.jpg", false},
                                                  {"corrupt/max_uint32_exif.jpg", false}};
  for (const auto& [name, decodes] : damaged) {
    const std::string path = corpus_file(exif + name);
    // REQUIRE_FILE above has already skipped when no folder is named, so a missing damaged file
    // here is a real failure.
    ASSERT_FALSE(path.empty()) << "not in KIV_CORPUS_DIR: " << name;
    SCOPED_TRACE(name);
    (void)read_exif_orientation(path);
    auto loaded = load_image_oriented(path, true);
    // The infinite-loop sample must still load. The two truncated ones must fail.
    EXPECT_EQ(loaded.ok(), decodes);
    if (!loaded.ok()) {
      // A failure must be classed as a codec error, not an EXIF one.
      EXPECT_EQ(loaded.error().kind, ErrorKind::image_codec);
    }
  }
}

TEST(RealFiles, OrientedSamplesComeOutTheSameWay) {
  // orientation_0.jpg to orientation_8.jpg show the same picture once turned upright.
  const std::string dir = "usr/share/gocode/src/github.com/disintegration/imaging/testdata/";
  REQUIRE_FILE(upright, dir + "orientation_0.jpg");
  // Sample 0 is the upright reference that every oriented sample must match after
  // load_image_oriented turns it.
  auto reference = load_image_oriented(upright, true);
  ASSERT_TRUE(reference.ok());
  for (int value = 1; value <= 8; ++value) {
    SCOPED_TRACE(value);
    auto img = load_image_oriented(
        corpus_file(dir + "orientation_" + std::to_string(value) + ".jpg"), true);
    ASSERT_TRUE(img.ok());
    // Unequal sizes would mean the orientation was applied wrongly or not at all, and would also
    // make the byte-wise loop below read past the shorter buffer, so the test stops here.
    ASSERT_EQ(img->width, reference->width);
    ASSERT_EQ(img->height, reference->height);
    // JPEG noise differs per file: compare the mean difference, not exact bytes.
    const std::string a = rgba_bytes(*img), b = rgba_bytes(*reference);
    double total = 0;
    for (size_t i = 0; i < a.size(); ++i)
      total += std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
    // The mean absolute difference per byte must stay under 8 of 255. For example, a total of
    // 4,000,000 over 1,000,000 bytes gives 4 and passes.
    EXPECT_LT(total / static_cast<double>(a.size()), 8.0);
  }
}

}  // namespace
}  // namespace kiv
