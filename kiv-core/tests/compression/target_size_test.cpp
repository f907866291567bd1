// Target-size encoding: the qualities the JPEG search tries, the checks before encoding, and
// what reaches the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "codec_bytes.hpp"
#include "compression/png_chunks.hpp"
#include "compression/png_optimizer.hpp"
#include "compression/target_size.hpp"
#include "fixtures.hpp"
#include "kiv/compression.hpp"
#include "kiv/encode.hpp"

namespace kiv {
namespace {

using compression::detail::search_jpeg_quality;

// Reads the file as text and converts it to bytes.
std::vector<uint8_t> file_bytes(const std::string& path) {
  return test::to_bytes(test::read_bytes(path));
}

// A fake JPEG encoder whose output size is size_of(quality); the quality is the first byte so
// the chosen result can be told apart.
compression::detail::JpegEncoder fake_encoder(std::function<uint64_t(uint8_t)> size_of) {
  // The output is size_of(q) zero bytes with q in front; a size of 0 gives an empty result.
  return [size_of](uint8_t q) -> PResult<std::vector<uint8_t>> {
    std::vector<uint8_t> bytes(size_of(q), 0);
    if (!bytes.empty()) bytes[0] = q;
    return bytes;
  };
}

TEST(TargetSize, TargetAndTolerance) {
  // target_bytes is kb * 1024; the tolerance is 5% (512000 / 20 = 25600) but 1024 bytes for a 1 KB
  // target, where 5% would be 51. The last pair shows the largest kb still fits in 64 bits.
  EXPECT_EQ(compression::detail::target_bytes(1), 1024u);
  EXPECT_EQ(compression::detail::tolerance(1024), 1024u);
  EXPECT_EQ(compression::detail::target_bytes(500), 512000u);
  EXPECT_EQ(compression::detail::tolerance(512000), 25600u);
  EXPECT_EQ(compression::detail::target_bytes(4294967295u), 4398046510080ull);
  EXPECT_EQ(compression::detail::tolerance(4398046510080ull), 219902325504ull);
}

// tried lists every quality the encoder was called with, in order; chosen is the first byte of the
// returned file.
struct SearchCase {
  const char* name;
  uint64_t target;
  std::function<uint64_t(uint8_t)> size_of;
  std::vector<uint8_t> tried;
  uint8_t chosen;
};

TEST(TargetSize, QualitySearchTriesTheseQualities) {
  // Sizes all below the target push the search up to 94; all above push it down to 6, the
  // smallest; q = 50 giving 96,000 is within 5,000 of 100,000 and ends at once; 61 giving exactly
  // 60,000 ends the bisection. In the 2,049-byte case nothing comes closer, so 50 is still
  // returned.
  const std::vector<SearchCase> cases = {
      {"every encode far below the target",
       10'000'000,
       [](uint8_t q) { return q * 1000u; },
       {50, 73, 84, 90, 93, 94},
       94},
      {"every encode far above the target",
       10'000,
       [](uint8_t q) { return 100'000u + q * 1000u; },
       {50, 27, 15, 9, 6},
       6},
      {"quality 50 within the tolerance",
       100'000,
       [](uint8_t q) { return q * 2000u - 4000u; },
       {50},
       50},
      // Target 1024 bytes, tolerance 1024: 2048 bytes is close enough, 2049 is not.
      {"one KiB, 2048 bytes at quality 50 ends it",
       1024,
       [](uint8_t q) { return q == 50 ? 2048u : 99999u; },
       {50},
       50},
      {"one KiB, 2049 bytes at quality 50 does not",
       1024,
       [](uint8_t q) { return q == 50 ? 2049u : 99999u; },
       {50, 27, 15, 9, 6},
       50},
      // Sizes grow by 1 KB a step: 50 is too small, 73 too big, 61 hits 60 KB exactly.
      {"converges inside the range",
       60'000,
       [](uint8_t q) { return q * 1000u - 1000u; },
       {50, 73, 61},
       61},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> tried;
    // The last argument collects each quality tried.
    auto result = search_jpeg_quality(c.target, fake_encoder(c.size_of), &tried);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(tried, c.tried);
    ASSERT_FALSE(result->empty());
    EXPECT_EQ((*result)[0], c.chosen);
  }
}

TEST(TargetSize, OnEqualDistancesTheEarlierResultStays) {
  // Target 100 KB, tolerance 5 KB. Quality 50 is 10 KB below (lo moves up), quality 73 is
  // 10 KB above: same distance, so quality 50 is kept; the rest are further away.
  const std::map<uint8_t, uint64_t> sizes = {{50, 90'000}, {73, 110'000}};
  std::vector<uint8_t> tried;
  auto result = search_jpeg_quality(
      100'000, fake_encoder([&](uint8_t q) {
        auto it = sizes.find(q);
        // Every other quality lands further from 100,000 than 10,000: below 50 at 1,000, between
        // at 80,000, above 73 at 200,000.
        return it != sizes.end() ? it->second : (q < 50 ? 1'000u : q < 73 ? 80'000u : 200'000u);
      }),
      &tried);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ((*result)[0], 50);
  EXPECT_EQ(tried.front(), 50);
  EXPECT_EQ(tried[1], 73);
}

TEST(TargetSize, AnEncoderFailureEndsTheSearch) {
  std::vector<uint8_t> tried;
  // The first encode fails, so its error comes back unchanged and nothing after 50 is tried.
  auto result = search_jpeg_quality(
      1000, [](uint8_t) -> PResult<std::vector<uint8_t>> { return PipelineError::codec("boom"); },
      &tried);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().message, "boom");
  EXPECT_EQ(tried, std::vector<uint8_t>{50});
}

// Only the format is set; every other save option keeps its default.
SaveOptions with_format(std::optional<OutputFormat> format) {
  SaveOptions save;
  save.format = format;
  return save;
}

TEST(TargetSize, ChecksRunInOrderBeforeAnyFileExists) {
  struct Case {
    const char* name;
    std::string file;
    uint32_t kb;
    std::optional<OutputFormat> format;
    ErrorKind kind;
    std::string text;
  };
  // An unknown or missing extension is reported first, even with 0 KB; then 0 KB, whatever the
  // format; then a format other than JPEG, PNG or WebP. An explicit format wins over the
  // extension, and keeporiginal falls back to it, matching .BMP regardless of case.
  const std::vector<Case> cases = {
      {"zero with bmp", "out.bmp", 0, OutputFormat::bmp, ErrorKind::invalid_options,
       "invalid options: target_size_kb must be > 0"},
      {"zero with gif format", "out.jpg", 0, OutputFormat::gif, ErrorKind::invalid_options,
       "invalid options: target_size_kb must be > 0"},
      {"gif", "out.png", 500, OutputFormat::gif, ErrorKind::invalid_options,
       "invalid options: target_size_kb is only supported for JPEG/PNG/WebP"},
      {"tif extension", "out.tif", 500, std::nullopt, ErrorKind::invalid_options,
       "invalid options: target_size_kb is only supported for JPEG/PNG/WebP"},
      {"bmp keeporiginal", "out.BMP", 500, OutputFormat::keeporiginal, ErrorKind::invalid_options,
       "invalid options: target_size_kb is only supported for JPEG/PNG/WebP"},
      {"zero with an unknown extension reports the format", "out.jpe", 0, std::nullopt,
       ErrorKind::unsupported_format, "unsupported format: jpe"},
      {"no extension", "out", 10, std::nullopt, ErrorKind::unsupported_format,
       "unsupported format: (none)"},
  };
  const Image image = test::solid_rgb(4, 4, {1, 2, 3});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh directory each case, whose folder "new" does not exist yet; it must be made even
    // though the call fails, while the file never appears.
    test::TempDir dir;
    const std::string path = dir.file("new/" + c.file);
    auto result = encode_to_target_size(image, path, c.kb, with_format(c.format));
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().kind, c.kind);
    EXPECT_EQ(pipeline_error_message(result.error()), c.text);
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("new"))) << "the folder comes first";
    EXPECT_FALSE(std::filesystem::exists(path));
  }
}

TEST(TargetSize, JpegIgnoresTheQualityAndWritesTheSearchResult) {
  test::TempDir dir;
  const Image image = test::gradient(96, 64, PixelLayout::rgba8);
  SaveOptions low = with_format(OutputFormat::jpeg);
  low.quality = 30;
  SaveOptions high = low;
  high.quality = 90;
  // Qualities 30 and 90 write identical bytes, so the quality option plays no part; the .bin
  // extension works because the format is given.
  auto a = encode_to_target_size(image, dir.file("a.bin"), 3, low);
  auto b = encode_to_target_size(image, dir.file("b.bin"), 3, high);
  ASSERT_TRUE(a.ok()) << pipeline_error_message(a.error());
  ASSERT_TRUE(b.ok());
  const std::vector<uint8_t> written = file_bytes(dir.file("a.bin"));
  EXPECT_EQ(written, file_bytes(dir.file("b.bin")));
  EXPECT_EQ(*a, written.size());

  // The file is one of the search's encodes of the image converted to RGB8.
  auto rgb = to_rgb8(image);
  ASSERT_TRUE(rgb.ok());
  auto expected = search_jpeg_quality(compression::detail::target_bytes(3),
                                      [&](uint8_t q) { return encode_jpeg(*rgb, q); });
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(written, *expected);
}

TEST(TargetSize, PngIsOneOptimisedFileWhateverTheTargetAndLevel) {
  test::TempDir dir;
  const Image image = test::gradient(64, 40, PixelLayout::rgb8);
  SaveOptions fast = with_format(OutputFormat::png);
  fast.png_compression = 0;
  SaveOptions best = fast;
  best.png_compression = 9;
  auto a = encode_to_target_size(image, dir.file("a.png"), 1, fast);
  // A 1 KB target at level 0 and a 100000 KB target at level 9 must write the same file.
  auto b = encode_to_target_size(image, dir.file("b.png"), 100000, best);
  ASSERT_TRUE(a.ok()) << pipeline_error_message(a.error());
  ASSERT_TRUE(b.ok());
  const std::vector<uint8_t> written = file_bytes(dir.file("a.png"));
  EXPECT_EQ(written, file_bytes(dir.file("b.png")));
  EXPECT_EQ(*a, written.size());

  auto plain = encode_png(image, PngCompression::standard);
  ASSERT_TRUE(plain.ok());
  // Compares decoded pixels with the plain PNG, since the optimised encoding may differ.
  auto original = compression::detail::decode_png_rgba(*plain);
  auto result = compression::detail::decode_png_rgba(written);
  ASSERT_TRUE(original.ok());
  ASSERT_TRUE(result.ok());
  EXPECT_TRUE(compression::detail::same_pixels(*original, *result));
}

TEST(TargetSize, AFailedOptimisationStillWritesThePlainPng) {
  test::TempDir dir;
  const Image image = test::gradient(20, 10, PixelLayout::rgba8);
  // The injected optimiser always fails; the call still succeeds and writes the plain
  // standard-level PNG, chosen from the .png extension.
  auto result = compression::detail::encode_to_target_size_with(
      image, dir.file("x.png"), 5, with_format(std::nullopt),
      [](const std::vector<uint8_t>&) -> PResult<std::vector<uint8_t>> {
        return PipelineError::codec("no");
      });
  ASSERT_TRUE(result.ok());
  auto plain = encode_png(image, PngCompression::standard);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(file_bytes(dir.file("x.png")), *plain);
  EXPECT_EQ(*result, plain->size());
}

TEST(TargetSize, WebpIsTheLosslessFileSaveWouldWrite) {
  test::TempDir dir;
  const Image image = test::gradient(30, 17, PixelLayout::la8);
  // A 1 KB target does not change the WebP: the file is exactly encode_webp_lossless's output.
  auto result = encode_to_target_size(image, dir.file("x.webp"), 1, with_format(std::nullopt));
  ASSERT_TRUE(result.ok()) << pipeline_error_message(result.error());
  auto expected = encode_webp_lossless(image);
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(file_bytes(dir.file("x.webp")), *expected);
}

TEST(TargetSize, ARefusedJpegLeavesTheFolderAndAnyOldFileAlone) {
  test::TempDir dir;
  // 70000 pixels wide is over the 65535 the JPEG encoder accepts, so the encode fails after the
  // folder is made.
  const Image wide = test::solid_rgb(70000, 1, {9, 9, 9});
  // A new path in a missing folder: the folder is made, no file.
  auto fresh = encode_to_target_size(wide, dir.file("sub/wide.jpg"), 10, with_format(std::nullopt));
  ASSERT_FALSE(fresh.ok());
  EXPECT_EQ(fresh.error().kind, ErrorKind::image_codec);
  EXPECT_NE(fresh.error().message.find("Invalid image size (70000 x 1) to encode as JPEG: width "
                                       "and height must be >= 1 and <= 65535"),
            std::string::npos);
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("sub")));
  // The folder must hold no file of any name after the failure.
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("sub")));

  // An existing file keeps its contents.
  test::write_bytes(dir.file("sub/old.jpg"), "precious");
  // Overwriting an existing file fails the same way and keeps its old contents.
  auto over = encode_to_target_size(wide, dir.file("sub/old.jpg"), 10, with_format(std::nullopt));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(test::read_bytes(dir.file("sub/old.jpg")), "precious");
}

TEST(TargetSize, AFolderThatCannotBeMadeIsAnIoErrorOnTheFolder) {
  test::TempDir dir;
  // A plain file stands where a folder is needed, so creating file/sub fails; the error names that
  // folder, not the target file.
  test::write_bytes(dir.file("file"), "x");
  auto result = encode_to_target_size(test::solid_rgb(2, 2, {0, 0, 0}), dir.file("file/sub/a.jpg"),
                                      10, with_format(std::nullopt));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, ErrorKind::io);
  EXPECT_EQ(result.error().path, dir.file("file/sub"));
}

}  // namespace
}  // namespace kiv
