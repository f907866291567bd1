// TIFF decoding: native layouts through strips, tiles and planes; the RGBA reader for other
// photometrics; the file's orientation applied once; per-handle error texts across threads.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

using test::TempDir;

std::string bytes_of(const Image& img) {
  return std::string(reinterpret_cast<const char*>(img.pixels.data()), img.pixels.size());
}

uint16_t photometric_of(PixelLayout layout) {
  return is_grey(layout) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
}

TEST(TiffDecode, NativeLayoutsThroughStripsTilesAndPlanes) {
  TempDir dir;
  struct Storage {
    const char* name;
    uint32_t rows_per_strip, tile;
    uint16_t planar;
  } storages[] = {
      {"one row per strip", 1, 0, PLANARCONFIG_CONTIG},
      {"three rows per strip", 3, 0, PLANARCONFIG_CONTIG},
      {"16 x 16 tiles", 0, 16, PLANARCONFIG_CONTIG},
      {"separate planes in strips", 2, 0, PLANARCONFIG_SEPARATE},
      {"separate planes in tiles", 0, 16, PLANARCONFIG_SEPARATE},
  };
  for (PixelLayout layout :
       {PixelLayout::l8, PixelLayout::la8, PixelLayout::rgb8, PixelLayout::rgba8, PixelLayout::l16,
        PixelLayout::la16, PixelLayout::rgb16, PixelLayout::rgba16, PixelLayout::rgb32f,
        PixelLayout::rgba32f}) {
    for (const auto& s : storages) {
      SCOPED_TRACE(testing::Message() << "layout " << int(layout) << ", " << s.name);
      const Image src = test::gradient(21, 18, layout);
      test::TiffSpec spec{21, 18, static_cast<uint16_t>(channel_count(layout)),
                          static_cast<uint16_t>(bytes_per_sample(layout) * 8),
                          photometric_of(layout)};
      spec.sample_format = bytes_per_sample(layout) == 4 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
      spec.rows_per_strip = s.rows_per_strip;
      spec.tile = s.tile;
      spec.planar = s.planar;
      const std::string path = dir.file("a.tif");
      test::write_tiff(path, spec, src.pixels.data());
      auto img = decode_image(path);
      ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
      EXPECT_EQ(img->layout, layout);
      EXPECT_EQ(img->width, 21u);
      EXPECT_EQ(img->height, 18u);
      EXPECT_TRUE(bytes_of(*img) == bytes_of(src));
    }
  }
}

TEST(TiffDecode, ConvertedSamples) {
  TempDir dir;
  {
    SCOPED_TRACE("min-is-white grey is inverted");
    const uint8_t px[] = {0, 255, 10};
    test::TiffSpec spec{3, 1, 1, 8, PHOTOMETRIC_MINISWHITE};
    test::write_tiff(dir.file("w.tiff"), spec, px);
    auto img = decode_image(dir.file("w.tiff"));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, PixelLayout::l8);
    EXPECT_EQ(bytes_of(*img), std::string("\xff\x00\xf5", 3));
  }
  {
    SCOPED_TRACE("float grey spreads over RGB");
    const float px[] = {0.25f, 1.0f};
    test::TiffSpec spec{2, 1, 1, 32, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP};
    test::write_tiff(dir.file("f.tif"), spec, px);
    auto img = decode_image(dir.file("f.tif"));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, PixelLayout::rgb32f);
    const float* f = img->samples<float>();
    EXPECT_EQ(std::vector<float>(f, f + 6), (std::vector<float>{0.25f, 0.25f, 0.25f, 1, 1, 1}));
  }
  {
    SCOPED_TRACE("associated alpha is divided out");
    const uint8_t px[] = {50, 25, 0, 128, 10, 20, 30, 0};
    test::TiffSpec spec{2, 1, 4, 8, PHOTOMETRIC_RGB};
    spec.extra = EXTRASAMPLE_ASSOCALPHA;
    test::write_tiff(dir.file("p.tif"), spec, px);
    auto img = decode_image(dir.file("p.tif"));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(bytes_of(*img), std::string("\x64\x32\x00\x80\x0a\x14\x1e\x00", 8));
  }
  {
    SCOPED_TRACE("palette through the RGBA reader gives RGB8");
    const uint8_t px[] = {0, 1, 1, 0};
    test::TiffSpec spec{2, 2, 1, 8, PHOTOMETRIC_PALETTE};
    spec.colormap.assign(3 * 256, 0);
    spec.colormap[1] = 0xffff;        // red of entry 1
    spec.colormap[256 + 0] = 0x8080;  // green of entry 0
    test::write_tiff(dir.file("pal.tif"), spec, px);
    auto img = decode_image(dir.file("pal.tif"));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, PixelLayout::rgb8);
    EXPECT_EQ(bytes_of(*img), std::string("\x00\x80\x00\xff\x00\x00\xff\x00\x00\x00\x80\x00", 12));
  }
}

TEST(TiffDecode, OrientationTagIsAppliedOnceByTheExifStep) {
  // 3 x 2, stored rows "a b c" / "d e f"; Orientation 6 turns it a quarter clockwise.
  TempDir dir;
  const uint8_t px[] = {1, 2, 3, 4, 5, 6};
  for (uint16_t photometric : {uint16_t{PHOTOMETRIC_MINISBLACK}, uint16_t{PHOTOMETRIC_PALETTE}}) {
    SCOPED_TRACE(photometric == PHOTOMETRIC_PALETTE ? "RGBA reader" : "native reader");
    test::TiffSpec spec{3, 2, 1, 8, photometric};
    spec.orientation = ORIENTATION_RIGHTTOP;
    if (photometric == PHOTOMETRIC_PALETTE) {
      spec.colormap.assign(3 * 256, 0);
      for (int i = 0; i < 256; ++i)
        spec.colormap[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 257);
    }
    const std::string path = dir.file("o.tif");
    test::write_tiff(path, spec, px);
    auto stored = decode_image(path);
    ASSERT_TRUE(stored.ok()) << pipeline_error_message(stored.error());
    EXPECT_EQ(stored->width, 3u);
    const unsigned ch = channel_count(stored->layout);
    EXPECT_EQ(stored->row(0)[0], 1);
    EXPECT_EQ(stored->row(1)[2 * ch], 6);

    auto upright = load_image_oriented(path, true);
    ASSERT_TRUE(upright.ok());
    ASSERT_EQ(upright->width, 2u);
    ASSERT_EQ(upright->height, 3u);
    // Rotated clockwise: the first row reads "d a".
    EXPECT_EQ(upright->row(0)[0], 4);
    EXPECT_EQ(upright->row(0)[ch], 1);
    EXPECT_EQ(upright->row(2)[ch], 3);
  }
}

TEST(TiffDecode, DamagedFilesKeepTheirOwnMessagesAcrossThreads) {
  TempDir dir;
  const Image src = test::gradient(64, 64, PixelLayout::rgb8);
  test::TiffSpec spec{64, 64, 3, 8, PHOTOMETRIC_RGB};
  test::write_tiff(dir.file("good.tif"), spec, src.pixels.data());
  const std::string good = test::read_bytes(dir.file("good.tif"));
  // Cut off inside the pixel data: the strips are there, their bytes are not.
  test::write_bytes(dir.file("cut.tif"), good.substr(0, 4000));
  test::write_bytes(dir.file("junk.tif"), "II*\0" + std::string(4, '\xff'));
  test::write_bytes(dir.file("png.tif"), "\x89PNG\r\n\x1a\n");

  auto message = [&](const std::string& name) {
    auto img = decode_image(dir.file(name));
    return img.ok() ? std::string("ok") : img.error().message;
  };
  const std::string cut = message("cut.tif"), junk = message("junk.tif"), png = message("png.tif");
  EXPECT_NE(cut, "ok");
  EXPECT_NE(junk, "ok");
  EXPECT_EQ(png, "image: Not a TIFF or MDI file, bad magic number 20617 (0x5089)");
  EXPECT_NE(cut, junk);

  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        const char* names[] = {"cut.tif", "junk.tif", "png.tif", "good.tif"};
        const std::string* expected[] = {&cut, &junk, &png, nullptr};
        const int k = (t + i) % 4;
        const std::string got = message(names[k]);
        if (expected[k] != nullptr ? got != *expected[k] : got != "ok") ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(TiffDecode, LimitAndSizeFromTheHeader) {
  TempDir dir;
  const std::string tiff = test::tiff_block(false, {{256, 4, 1, 20000},
                                                    {257, 4, 1, 20000},
                                                    {258, 3, 1, 8},
                                                    {262, 3, 1, 2},
                                                    {273, 4, 1, 8},
                                                    {277, 3, 1, 3},
                                                    {278, 4, 1, 20000},
                                                    {279, 4, 1, 1200000000}});
  test::write_bytes(dir.file("huge.tif"), tiff);
  auto img = decode_image(dir.file("huge.tif"));
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(img.error().message,
            "image of 20000 x 20000 pixels needs 1200000000 bytes, more than the decoding limit of "
            "536870912 bytes");
  EXPECT_EQ(read_image_size(dir.file("huge.tif")), std::make_pair(20000u, 20000u));
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own allocations blur the peak
// The peak resident memory of the process so far (VmHWM), in bytes.
uint64_t peak_resident_bytes() {
  uint64_t kib = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtoull(line + 6, nullptr, 10);
    }
    std::fclose(f);
  }
  return kib * 1024;
}

// A 1 x 1 image in one 8192 x 8192 RGBA16 tile: 512 MiB of tile from a file of 150 bytes.
void decode_one_pixel_in_a_huge_tile(const std::string& path) {
  const uint64_t before = peak_resident_bytes();
  if (before == 0) std::exit(2);
  if (decode_image(path).ok()) std::exit(3);
  const uint64_t grown = peak_resident_bytes() - before;
  std::fprintf(stderr, "peak grew by %llu bytes\n", static_cast<unsigned long long>(grown));
  std::exit(grown < (uint64_t{64} << 20) ? 0 : 4);
}

TEST(TiffDecode, AHugeTileInATinyFileTakesNoMemory) {
  TempDir dir;
  const std::string tiff = test::tiff_block(false, {{256, 4, 1, 1},
                                                    {257, 4, 1, 1},
                                                    {258, 3, 1, 16},
                                                    {262, 3, 1, 2},
                                                    {277, 3, 1, 4},
                                                    {322, 4, 1, 8192},
                                                    {323, 4, 1, 8192},
                                                    {324, 4, 1, 8},
                                                    {325, 4, 1, 1000},
                                                    {338, 3, 1, 2}});
  test::write_bytes(dir.file("tile.tif"), tiff);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(decode_one_pixel_in_a_huge_tile(dir.file("tile.tif")), testing::ExitedWithCode(0),
              "peak grew by");
}
#endif

}  // namespace
}  // namespace kiv
