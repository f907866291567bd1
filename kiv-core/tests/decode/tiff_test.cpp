// TIFF decoding: native layouts through strips, tiles and planes; the RGBA reader for other
// photometrics; the file's orientation applied once; per-handle error texts across threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"
#include "memory_decode.hpp"

namespace kiv {
namespace {

using test::bytes_of;
using test::TempDir;

// Grey layouts are written as min-is-black, and all others as RGB. Alpha, where present, is an
// extra sample set by the spec.
uint16_t photometric_of(PixelLayout layout) {
  return is_grey(layout) ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB;
}

// Every native layout must round-trip byte for byte through each storage form, whether strips of 1
// or 3 rows, 16 x 16 tiles, or separate planes in strips or tiles.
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
      // At 21 x 18, the 16-pixel tiles leave partial tiles on the right and bottom edges, and
      // 3-row strips divide 18 rows evenly while 2-row strips make 9.
      const Image src = test::gradient(21, 18, layout);
      test::TiffSpec spec{21, 18, static_cast<uint16_t>(channel_count(layout)),
                          static_cast<uint16_t>(bytes_per_sample(layout) * 8),
                          photometric_of(layout)};
      // A 4-byte sample can only be float among these layouts, since rgb32f and rgba32f are the
      // only 4-byte ones.
      spec.sample_format = bytes_per_sample(layout) == 4 ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT;
      spec.rows_per_strip = s.rows_per_strip;
      spec.tile = s.tile;
      spec.planar = s.planar;
      // The same file name is reused on each pass. write_tiff replaces it before each decode.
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
    // Min-is-white inverts each sample: 0 becomes 255, 255 becomes 0 and 10 becomes 245.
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
    // Float grey has no one-channel float layout here, so each sample is repeated into R, G and B
    // of rgb32f.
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
    // Each sample is divided by alpha. For example, 50 * 255 / 128 rounds to 100 and 25 * 255 /
    // 128 rounds to 50. A pixel with alpha 0 keeps its stored colour of 10, 20, 30.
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
    // The colour map holds 16-bit values. Entry 0 is (0, 0x8080, 0) and gives (0, 0x80, 0), while
    // entry 1 gives (0xff, 0, 0). The pixels 0, 1, 1, 0 follow that order.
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

// Decodes from memory with the TIFF decoder directly, bypassing format detection, under a
// caller-chosen byte limit.
PResult<Image> decode_tiff_bytes(const std::string& bytes, uint64_t limit) {
  return test::decode_with(decode::detail::decode_tiff, bytes, limit);
}

// A palette file: entry i is (i, 255 - i, 7 i mod 256), pixel (x, y) is entry (x + 3 y) mod 256.
std::string palette_tiff(TempDir& dir, uint32_t w, uint32_t h, uint32_t rows_per_strip) {
  // The index wraps at 256 through the uint8_t cast. For example, pixel (300, 0) gets entry 44.
  std::vector<uint8_t> px(size_t{w} * h);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) px[size_t{y} * w + x] = static_cast<uint8_t>(x + 3 * y);
  }
  test::TiffSpec spec{w, h, 1, 8, PHOTOMETRIC_PALETTE};
  spec.rows_per_strip = rows_per_strip;
  spec.colormap.resize(3 * 256);
  for (int i = 0; i < 256; ++i) {
    // Multiplying by 257 widens an 8-bit value to 16 bits exactly. For example, 255 * 257 = 65535,
    // so the reader's 8-bit output returns the original value.
    spec.colormap[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 257);
    spec.colormap[static_cast<size_t>(256 + i)] = static_cast<uint16_t>((255 - i) * 257);
    spec.colormap[static_cast<size_t>(512 + i)] = static_cast<uint16_t>((i * 7 % 256) * 257);
  }
  test::write_tiff(dir.file("pal.tif"), spec, px.data());
  return test::read_bytes(dir.file("pal.tif"));
}

TEST(TiffDecode, RgbaReaderRowsComeInBandsCountedAgainstTheLimit) {
  TempDir dir;
  {
    // A palette file goes through libtiff's RGBA reader. The test name says this reader produces
    // rows in bands, and 600 rows of 2048 pixels span more than one band.
    SCOPED_TRACE("600 rows of 2048 pixels: more than one band");
    auto img = decode_tiff_bytes(palette_tiff(dir, 2048, 600, 1), kDecodeLimitBytes);
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    ASSERT_EQ(img->layout, PixelLayout::rgb8);
    size_t wrong = 0;
    for (uint32_t y = 0; y < 600; ++y) {
      for (uint32_t x = 0; x < 2048; ++x) {
        // This recomputes the palette entry palette_tiff stored, with & 0xff doing the same wrap
        // as the uint8_t cast.
        const unsigned i = (x + 3 * y) & 0xff;
        const uint8_t* p = img->row(y) + size_t{x} * 3;
        if (p[0] != i || p[1] != 255 - i || p[2] != i * 7 % 256) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// A TIFF of one strip that holds a whole JPEG stream of w x h grey pixels.
std::string grey_jpeg_strip_tiff(const std::string& jpeg, uint32_t w, uint32_t h) {
  // The strip begins right after the directory, as this sum assumes: an 8-byte header, a 2-byte
  // entry count, nine 12-byte entries and a 4-byte next-directory offset, which gives 122.
  const uint32_t data_at = 8 + 2 + 9 * 12 + 4;
  // Each entry is a tag, a type (3 short, 4 long), a count and a value. The tags are width,
  // height, bits per sample, compression, photometric, strip offset, samples per pixel, rows per
  // strip and strip byte count.
  return test::tiff_block(false, {{256, 4, 1, w},
                                  {257, 4, 1, h},
                                  {258, 3, 1, 8},
                                  {259, 3, 1, COMPRESSION_JPEG},
                                  {262, 3, 1, PHOTOMETRIC_MINISBLACK},
                                  {273, 4, 1, data_at},
                                  {277, 3, 1, 1},
                                  {278, 4, 1, h},
                                  {279, 4, 1, static_cast<uint32_t>(jpeg.size())}}) +
         jpeg;
}

// For each file, the header's codec_bytes plus the output image size must be exactly the limit at
// which decoding succeeds. One byte less must fail with a message naming the parts counted.
TEST(TiffDecode, WhatDecodingTakesBesideTheImageCountsInTheHeaderAndAgainstTheLimit) {
  TempDir dir;
  const auto written = [&](const test::TiffSpec& spec, const Image& pixels) {
    test::write_tiff(dir.file("a.tif"), spec, pixels.pixels.data());
    return test::read_bytes(dir.file("a.tif"));
  };
  test::TiffSpec tiles{21, 18, 3, 8, PHOTOMETRIC_RGB};
  tiles.tile = 16;
  test::TiffSpec white{64, 64, 1, 8, PHOTOMETRIC_MINISWHITE};
  white.rows_per_strip = 8;
  test::TiffSpec cmyk{16, 16, 4, 16, PHOTOMETRIC_SEPARATED};
  cmyk.rows_per_strip = 16;
  cmyk.compression = COMPRESSION_ADOBE_DEFLATE;
  const Image grey = test::gradient(64, 64, PixelLayout::l8);
  const struct {
    const char* name;
    std::string bytes;
    uint32_t width, height;
    PixelLayout layout;
    const char* parts;
    // Where it is 0, only the limit behaviour is checked, not the header's figure.
    uint64_t codec_bytes;  // 0 where it depends on a compressor's output
  } cases[] = {
      // The colour map (1536 bytes), a band of RGBA rows and the strip the reader reads it from.
      {"a palette through the RGBA reader", palette_tiff(dir, 64, 64, 64), 64, 64,
       PixelLayout::rgb8,
       "the tag values of the TIFF directory, the RGBA rows of its strips and libtiff's strip "
       "buffer",
       1536 + 64 * 64 * 4 + 64 * 64},
      // BitsPerSample and SampleFormat (three values each), the tile table in 64 bits, one tile.
      {"RGB in tiles", written(tiles, test::gradient(21, 18, PixelLayout::rgb8)), 21, 18,
       PixelLayout::rgb8, "the tag values of the TIFF directory and the TIFF decoder's tile buffer",
       6 + 6 + 2 * 4 * 8 + 16 * 16 * 3},
      {"min-is-white grey, inverted strip by strip", written(white, grey), 64, 64, PixelLayout::l8,
       "the tag values of the TIFF directory and the TIFF decoder's strip buffer",
       2 * 8 * 8 + 8 * 64},
      {"16-bit CMYK in one deflated strip",
       written(cmyk, test::gradient(16, 16, PixelLayout::rgba16)), 16, 16, PixelLayout::rgb16,
       "the tag values of the TIFF directory, the TIFF decoder's strip buffer and the compressed "
       "data of a strip",
       0},
      // One block of 64 coefficients of 2 bytes for each 8 x 8 pixels, and the JPEG stream.
      {"grey JPEG in several scans",
       grey_jpeg_strip_tiff(test::encode_jpeg(grey.pixels.data(), 64, 64, 1, 90, false, true), 64,
                            64),
       64, 64, PixelLayout::l8,
       "the compressed data of a strip and the JPEG decoder's coefficients of a whole strip", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    decode::detail::MemoryReader reader(c.bytes.data(), c.bytes.size());
    const auto header = decode::detail::tiff_header(reader);
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->size, std::make_pair(c.width, c.height));
    if (c.codec_bytes != 0) {
      EXPECT_EQ(header->codec_bytes, c.codec_bytes);
    }
    // For example, with the tiled RGB case: 21 * 18 * 3 = 1134 image bytes plus 6 + 6 + 64 + 768 =
    // 844 gives a limit of 1978.
    const uint64_t needs = *image_byte_size(c.width, c.height, c.layout) + header->codec_bytes;
    auto at = decode_tiff_bytes(c.bytes, needs);
    EXPECT_TRUE(at.ok()) << pipeline_error_message(at.error());
    auto below = decode_tiff_bytes(c.bytes, needs - 1);
    ASSERT_FALSE(below.ok());
    EXPECT_EQ(below.error().message,
              "image of " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                  " pixels needs " + std::to_string(needs) + " bytes with " + c.parts +
                  ", more than the decoding limit of " + std::to_string(needs - 1) + " bytes");
  }
}

TEST(TiffDecode, StrayBytesBeforeTheScanOfAJpegStripAreHarmless) {
  // libjpeg warns of them as it does of the data after a lost restart marker; only stray bytes
  // before a restart marker mean blocks are missing.
  const Image grey = test::gradient(64, 64, PixelLayout::l8);
  const std::string jpeg = test::encode_jpeg(grey.pixels.data(), 64, 64, 1, 90);
  std::string strays = jpeg;
  // The three zero bytes are put just before the start-of-scan marker 0xFF 0xDA, not before a
  // restart marker.
  strays.insert(strays.find("\xff\xda"), std::string(3, '\0'));
  auto clean = decode_tiff_bytes(grey_jpeg_strip_tiff(jpeg, 64, 64), kDecodeLimitBytes);
  auto stray = decode_tiff_bytes(grey_jpeg_strip_tiff(strays, 64, 64), kDecodeLimitBytes);
  ASSERT_TRUE(clean.ok()) << pipeline_error_message(clean.error());
  ASSERT_TRUE(stray.ok()) << pipeline_error_message(stray.error());
  // The stray bytes must not change a single pixel.
  EXPECT_TRUE(bytes_of(*stray) == bytes_of(*clean));
}

TEST(TiffDecode, AJpegStripInSeveralScansAfterOneInOneScanCountsToo) {
  // The header counts the coefficients of the first strip's JPEG; a later strip whose JPEG comes
  // in several scans is counted before any strip is read.
  TempDir dir;
  const Image half = test::gradient(64, 32, PixelLayout::l8);
  // The two halves are identical except for the last encoder flag. Only the second strip is
  // expected to need coefficient storage.
  const std::string strips[] = {test::encode_jpeg(half.pixels.data(), 64, 32, 1, 90, false, false),
                                test::encode_jpeg(half.pixels.data(), 64, 32, 1, 90, false, true)};
  const std::string path = dir.file("two.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 64);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 64);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 32);
  for (uint32_t s = 0; s < 2; ++s) {
    // Raw strip writes store each JPEG stream unchanged, so the file really has a single-scan
    // strip followed by a multi-scan one.
    ASSERT_GT(TIFFWriteRawStrip(tif, s, const_cast<char*>(strips[s].data()),
                                static_cast<tmsize_t>(strips[s].size())),
              0);
  }
  TIFFClose(tif);
  const std::string bytes = test::read_bytes(path);
  EXPECT_TRUE(decode_tiff_bytes(bytes, kDecodeLimitBytes).ok());
  decode::detail::MemoryReader reader(bytes.data(), bytes.size());
  const auto header = decode::detail::tiff_header(reader);
  ASSERT_TRUE(header.has_value());
  // The strip table and the larger strip's compressed data; 32 blocks of 128 bytes come on top.
  const uint64_t needs = 64 * 64 + header->codec_bytes + 32 * 128;
  EXPECT_TRUE(decode_tiff_bytes(bytes, needs).ok());
  auto refused = decode_tiff_bytes(bytes, needs - 1);
  ASSERT_FALSE(refused.ok());
  // The message names the JPEG coefficients even though the first strip needs none, because the
  // later strip is accounted for before reading begins.
  EXPECT_EQ(refused.error().message,
            "image of 64 x 64 pixels needs " + std::to_string(needs) +
                " bytes with the tag values of the TIFF directory, the compressed data of a strip "
                "and the JPEG decoder's coefficients of a whole strip, more than the decoding "
                "limit of " +
                std::to_string(needs - 1) + " bytes");
}

// A 1024 x 1024 LogLuv image in one strip, from XYZ floats.
std::string logluv_tiff(TempDir& dir) {
  const std::string path = dir.file("logluv.tif");
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  if (tif == nullptr) return {};
  constexpr uint32_t kSide = 1024;
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kSide);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kSide);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 32);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_IEEEFP);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_LOGLUV);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_SGILOG);
  TIFFSetField(tif, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kSide);
  std::vector<float> row(kSide * 3);
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      // Each value runs from 0 at the top-left towards just under 1 at the bottom-right. For
      // example, (1023, 1023) gives 2046 / 2048.
      row[x * 3] = row[x * 3 + 1] = row[x * 3 + 2] = static_cast<float>(x + y) / (2 * kSide);
    }
    // Each scanline's return value is not checked here. The test instead relies on decoding the
    // result and on the empty return from TIFFOpen failing.
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
  return test::read_bytes(path);
}

TEST(TiffDecode, ABlockLibtiffTakesBeyondWhatIsCountedFailsWithItsText) {
  // libtiff turns a LogLuv strip into RGB through a buffer of 4 bytes a pixel of its own, which
  // no figure counts: at the limit the header's figure gives, it is refused by libtiff.
  TempDir dir;
  const std::string logluv = logluv_tiff(dir);
  ASSERT_FALSE(logluv.empty());
  auto whole = decode_tiff_bytes(logluv, kDecodeLimitBytes);
  ASSERT_TRUE(whole.ok()) << pipeline_error_message(whole.error());
  decode::detail::MemoryReader reader(logluv.data(), logluv.size());
  const auto header = decode::detail::tiff_header(reader);
  ASSERT_TRUE(header.has_value());
  // The limit covers a 3-byte-per-pixel output plus the header's codec bytes. libtiff's own 1024 *
  // 1024 * 4 = 4194304-byte conversion buffer is not included, so libtiff refuses it under this
  // limit.
  const uint64_t needs = 1024 * 1024 * 3 + header->codec_bytes;
  auto refused = decode_tiff_bytes(logluv, needs);
  ASSERT_FALSE(refused.ok());
  const std::string text = "_TIFFmallocExt: Memory allocation of 4194304 bytes is beyond the ";
  // Only the prefix is compared, with the full message printed on mismatch.
  EXPECT_EQ(refused.error().message.substr(0, text.size()), text) << refused.error().message;
}

TEST(TiffDecode, SampleFormatsScaledToTheLibraryLayouts) {
  TempDir dir;
  struct Case {
    const char* name;
    test::TiffSpec spec;
    std::string samples;  // as the file stores them (host order)
    PixelLayout layout;
    std::vector<uint16_t> want;  // 16-bit samples of the image
  };
  // This reinterprets a vector's elements as the bytes write_tiff stores, in host byte order.
  auto host = [](const auto& values) {
    return std::string(reinterpret_cast<const char*>(values.data()),
                       values.size() * sizeof(values[0]));
  };
  // 4294967295 is 65535 * 65537, so dividing by 65537 scales exactly. 65537000 gives 1000 and
  // 2147483648 gives 32768 after rounding.
  const std::vector<uint32_t> grey32 = {0, 4294967295u, 2147483648u, 65537000};
  // The four pixels are no ink (white), full cyan, full black, and full magenta with half black.
  const std::vector<uint16_t> cmyk16 = {0, 0, 0, 0,     65535, 0,     0, 0,
                                        0, 0, 0, 65535, 0,     65535, 0, 32768};
  Case cases[] = {
      // 0, 4095, 2730 (2/3), 1365 (1/3), packed two in three bytes.
      {"12-bit grey",
       {4, 1, 1, 12, PHOTOMETRIC_MINISBLACK},
       std::string("\x00\x0f\xff\xaa\xa5\x55", 6),
       PixelLayout::l16,
       {0, 65535, 43690, 21845}},
      {"32-bit integer grey",
       {4, 1, 1, 32, PHOTOMETRIC_MINISBLACK},
       host(grey32),
       PixelLayout::l16,
       {0, 65535, 32768, 1000}},
      {"16-bit CMYK",
       {4, 1, 4, 16, PHOTOMETRIC_SEPARATED},
       host(cmyk16),
       PixelLayout::rgb16,
       {65535, 65535, 65535, 0, 65535, 65535, 0, 0, 0, 32767, 0, 32767}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_tiff(dir.file("s.tif"), c.spec, c.samples.data());
    auto img = decode_image(dir.file("s.tif"));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, c.layout);
    const uint16_t* v = img->samples<uint16_t>();
    EXPECT_EQ(std::vector<uint16_t>(v, v + c.want.size()), c.want);
  }
  {
    // Out-of-range values are clamped: -0.5 becomes 0 and 2.0 becomes 1. NaN also comes out as 0.
    SCOPED_TRACE("float grey is clamped to 0..1");
    const float px[] = {-0.5f, 2.0f, 0.25f, std::nanf("")};
    test::write_tiff(dir.file("f.tif"), {4, 1, 1, 32, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP},
                     px);
    auto img = decode_image(dir.file("f.tif"));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    ASSERT_EQ(img->layout, PixelLayout::rgb32f);
    const float* f = img->samples<float>();
    EXPECT_EQ(std::vector<float>(f, f + 12),
              (std::vector<float>{0, 0, 0, 1, 1, 1, 0.25f, 0.25f, 0.25f, 0, 0, 0}));
  }
}

// A file without its Photometric tag decodes as the same file with min-is-black for one sample
// (and one extra) and RGB for three.
TEST(TiffDecode, AMissingPhotometricIsGreyForOneColourAndRgbForThree) {
  TempDir dir;
  struct Case {
    const char* name;
    test::TiffSpec spec;
  } cases[] = {
      {"32-bit float grey", {3, 2, 1, 32, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP}},
      {"32-bit integer grey", {3, 2, 1, 32, PHOTOMETRIC_MINISBLACK}},
      {"8-bit grey", {3, 2, 1, 8, PHOTOMETRIC_MINISBLACK}},
      {"16-bit grey and alpha", {3, 2, 2, 16, PHOTOMETRIC_MINISBLACK}},
      {"8-bit RGB", {3, 2, 3, 8, PHOTOMETRIC_RGB}},
      {"32-bit float RGB", {3, 2, 3, 32, PHOTOMETRIC_RGB, SAMPLEFORMAT_IEEEFP}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Width 3 x height 2 x samples per pixel x bytes per sample. For example, 16-bit grey and
    // alpha needs 3 * 2 * 2 * 2 = 24 bytes.
    std::vector<uint8_t> samples(size_t{3} * 2 * c.spec.spp * c.spec.bps / 8);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 37 + 5);
    if (c.spec.sample_format == SAMPLEFORMAT_IEEEFP) {
      auto* f = reinterpret_cast<float*>(samples.data());
      // Floats are overwritten with small fractions so every sample is a finite, in-range value
      // rather than arbitrary bit patterns.
      for (size_t i = 0; i < samples.size() / 4; ++i) f[i] = static_cast<float>(i) / 8;
    }
    test::write_tiff(dir.file("tagged.tif"), c.spec, samples.data());
    // Only the Photometric tag is dropped. The second file is otherwise written from the same spec
    // and samples.
    c.spec.photometric_tag = false;
    test::write_tiff(dir.file("untagged.tif"), c.spec, samples.data());
    auto tagged = decode_image(dir.file("tagged.tif"));
    auto untagged = decode_image(dir.file("untagged.tif"));
    ASSERT_TRUE(tagged.ok()) << pipeline_error_message(tagged.error());
    // A failed untagged decode is recorded without stopping the other cases.
    if (!untagged.ok()) {
      ADD_FAILURE() << pipeline_error_message(untagged.error());
      continue;
    }
    EXPECT_EQ(untagged->layout, tagged->layout);
    EXPECT_TRUE(bytes_of(*untagged) == bytes_of(*tagged));
  }
}

// CMYK with an alpha sample: RGB from the inks (each colour the ink C, M or Y leaves times the
// ink K leaves, 8 bits rounded down as for the CMYK files without alpha, 16 bits to nearest) and
// the alpha kept, premultiplied inks divided by it first. The 8-bit colours are also those of
// the same inks without alpha.
TEST(TiffDecode, CmykKeepsItsAlpha) {
  TempDir dir;
  // C, M, Y, K, alpha as fractions of the full scale; inks in 51sts, so that those premultiplied
  // by an alpha of 1/5 are exact in 8 and 16 bits.
  const double n = 1.0 / 51;
  // The last pixel has alpha 0, which with associated alpha leaves no ink that can be recovered.
  const std::vector<std::array<double, 5>> pixels = {{0, 0, 0, 0, 1},
                                                     {1, 0, 0, 0, 0.2},
                                                     {10 * n, 20 * n, 30 * n, 40 * n, 0.2},
                                                     {0, 30 * n, 0, 20 * n, 0}};
  for (const unsigned bits : {8u, 16u}) {
    for (const uint16_t kind :
         {uint16_t{EXTRASAMPLE_UNASSALPHA}, uint16_t{EXTRASAMPLE_ASSOCALPHA}}) {
      SCOPED_TRACE(testing::Message() << bits << "-bit, extra sample kind " << kind);
      const double max = bits == 8 ? 255 : 65535;
      // Values are computed at 16-bit width and narrowed by file_of for 8 bits. opaque holds the
      // same inks without premultiplication, used for the no-alpha twin.
      std::vector<uint16_t> samples, opaque;  // 16-bit values, narrowed below for 8 bits
      std::vector<double> want;
      for (const auto& p : pixels) {
        const double a = p[4];
        for (int c = 0; c < 4; ++c) {
          // With associated alpha the stored ink is premultiplied. For example, 10/51 at alpha 0.2
          // and 8 bits gives 10/51 * 0.2 * 255 = 10 exactly.
          samples.push_back(static_cast<uint16_t>(std::lround(
              p[static_cast<size_t>(c)] * (kind == EXTRASAMPLE_ASSOCALPHA ? a : 1) * max)));
          opaque.push_back(static_cast<uint16_t>(std::lround(p[static_cast<size_t>(c)] * max)));
        }
        samples.push_back(static_cast<uint16_t>(std::lround(a * max)));
        // A pixel with no alpha holds no ink to divide out.
        const bool kept = kind == EXTRASAMPLE_UNASSALPHA || a > 0;
        for (int c = 0; c < 3; ++c) {
          const double ink = kept ? p[static_cast<size_t>(c)] : 0, k = kept ? p[3] : 0;
          // Ink and black are each rounded to the sample scale before multiplying. For pixel 2 at
          // 8 bits: (1 - 10/51) * 255 = 205 and (1 - 40/51) * 255 = 55, so 205 * 55 / 255 = 44.2,
          // which floors to 44.
          const double v = std::round((1 - ink) * max) * std::round((1 - k) * max) / max;
          want.push_back(bits == 8 ? std::floor(v) : std::round(v));
        }
        want.push_back(std::round(a * max));
      }
      auto file_of = [&](const std::vector<uint16_t>& v) {
        std::string out;
        for (uint16_t x : v) {
          if (bits == 8) {
            // The cast keeps the low byte, which holds the whole value because every 8-bit sample
            // was computed below 256.
            out += static_cast<char>(x);
          } else {
            out.append(reinterpret_cast<const char*>(&x), 2);
          }
        }
        return out;
      };
      test::TiffSpec spec{4, 1, 5, static_cast<uint16_t>(bits), PHOTOMETRIC_SEPARATED};
      spec.extra = kind;
      test::write_tiff(dir.file("a.tif"), spec, file_of(samples).data());
      auto img = decode_image(dir.file("a.tif"));
      ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
      ASSERT_EQ(img->layout, bits == 8 ? PixelLayout::rgba8 : PixelLayout::rgba16);
      std::vector<double> got;
      for (size_t i = 0; i < want.size(); ++i) {
        got.push_back(bits == 8 ? img->pixels.data()[i] : img->samples<uint16_t>()[i]);
      }
      EXPECT_EQ(got, want);
      // For 8 bits, the colours with unassociated alpha must equal those of the same inks decoded
      // from a 4-sample file. The output is RGBA with a stride of 4, while the twin is RGB with a
      // stride of 3.
      if (bits == 8 && kind == EXTRASAMPLE_UNASSALPHA) {
        test::write_tiff(dir.file("o.tif"), {4, 1, 4, 8, PHOTOMETRIC_SEPARATED},
                         file_of(opaque).data());
        auto twin = decode_image(dir.file("o.tif"));
        ASSERT_TRUE(twin.ok()) << pipeline_error_message(twin.error());
        for (size_t i = 0; i < pixels.size(); ++i) {
          for (size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(img->pixels.data()[i * 4 + c], twin->pixels.data()[i * 3 + c])
                << "pixel " << i;
          }
        }
      }
    }
  }
}

// The reference: L*a*b* (D50) to XYZ, Bradford's cone response to move D50 to D65, the sRGB
// primaries (IEC 61966-2-1) and its curve, each written out here from its definition.
using Matrix = std::array<std::array<double, 3>, 3>;
// Standard 3 x 3 matrix product: m[i][j] is the sum over k of a[i][k] * b[k][j].
Matrix multiply(const Matrix& a, const Matrix& b) {
  Matrix m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}
// Each entry is a cofactor divided by the determinant. Taking rows j+1, j+2 and columns i+1, i+2
// cyclically builds in both the transpose and the sign, so no separate sign flip is needed.
Matrix inverse(const Matrix& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Matrix r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int a = (j + 1) % 3, b = (j + 2) % 3, c = (i + 1) % 3, d = (i + 2) % 3;
      r[i][j] = (m[a][c] * m[b][d] - m[a][d] * m[b][c]) / det;
    }
  }
  return r;
}
std::array<double, 3> times(const Matrix& m, const std::array<double, 3>& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2],
          m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}
// The input is L* in 0..100 and a*, b* in their usual signed units. The output is gamma-encoded
// sRGB in 0..1, clamped in linear light before the curve.
std::array<double, 3> reference_srgb(double l, double a, double b) {
  const std::array<double, 3> d50{0.9642, 1.0, 0.8249}, d65{0.95047, 1.0, 1.08883};
  // This inverts the CIE Lab function: t cubed above 6/29, and the linear segment 3 * (6/29)^2 *
  // (t - 4/29) below it. 36/841 is (6/29)^2.
  auto finv = [](double t) { return t > 6.0 / 29 ? t * t * t : (t - 4.0 / 29) * 3 * 36.0 / 841; };
  const double fy = (l + 16) / 116;
  // The white point's Y is 1, so only X and Z are scaled by D50.
  const std::array<double, 3> xyz{d50[0] * finv(fy + a / 500), finv(fy),
                                  d50[2] * finv(fy - b / 200)};
  const Matrix bradford{
      {{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
  const auto src = times(bradford, d50), dst = times(bradford, d65);
  // Each cone response is scaled from the D50 white to the D65 white, then mapped back out of
  // Bradford space by the inverse matrix.
  const Matrix scale{{{dst[0] / src[0], 0, 0}, {0, dst[1] / src[1], 0}, {0, 0, dst[2] / src[2]}}};
  const Matrix adapt = multiply(inverse(bradford), multiply(scale, bradford));
  const Matrix to_srgb{
      {{3.2406, -1.5372, -0.4986}, {-0.9689, 1.8758, 0.0415}, {0.0557, -0.2040, 1.0570}}};
  auto linear = times(to_srgb, times(adapt, xyz));
  std::array<double, 3> out{};
  for (int c = 0; c < 3; ++c) {
    const double v = std::clamp(linear[static_cast<size_t>(c)], 0.0, 1.0);
    // This is the sRGB transfer curve: linear below 0.0031308, and a 1/2.4 power with offset above
    // it.
    out[static_cast<size_t>(c)] = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  }
  return out;
}

TEST(TiffDecode, CieLabBecomesSrgbAsAColourManagedConversionGivesIt) {
  TempDir dir;
  struct Lab {
    const char* name;
    double l, a, b;
  } const colours[] = {
      {"white", 100, 0, 0},
      {"black", 0, 0, 0},
      {"mid grey", 50, 0, 0},
      {"sRGB red", 54.29, 80.81, 69.89},
      {"sRGB green", 87.82, -79.29, 80.99},
      {"sRGB blue", 29.57, 68.30, -112.03},
      {"orange", 70, 30, 70},
      {"teal", 50, -30, -10},
  };
  const auto n = static_cast<uint32_t>(std::size(colours));
  std::vector<uint8_t> lab8;
  std::vector<uint16_t> lab16;
  for (const auto& c : colours) {
    // The 8-bit Lab encoding puts L scaled to 0..255 and a, b as signed bytes. For example, L 50
    // becomes 128 and a -30 becomes the byte 226.
    lab8.push_back(static_cast<uint8_t>(std::lround(c.l * 255 / 100)));
    lab8.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(c.a))));
    lab8.push_back(static_cast<uint8_t>(static_cast<int8_t>(std::lround(c.b))));
    // The 16-bit encoding puts L scaled to 0..65535 and a, b as signed values times 256.
    lab16.push_back(static_cast<uint16_t>(std::lround(c.l * 65535 / 100)));
    lab16.push_back(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c.a * 256))));
    lab16.push_back(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c.b * 256))));
  }
  test::write_tiff(dir.file("lab8.tif"), {n, 1, 3, 8, PHOTOMETRIC_CIELAB}, lab8.data());
  test::write_tiff(dir.file("lab16.tif"), {n, 1, 3, 16, PHOTOMETRIC_CIELAB}, lab16.data());
  auto img8 = decode_image(dir.file("lab8.tif"));
  auto img16 = decode_image(dir.file("lab16.tif"));
  ASSERT_TRUE(img8.ok()) << pipeline_error_message(img8.error());
  ASSERT_TRUE(img16.ok()) << pipeline_error_message(img16.error());
  ASSERT_EQ(img8->layout, PixelLayout::rgb8);
  ASSERT_EQ(img16->layout, PixelLayout::rgb16);
  for (uint32_t i = 0; i < n; ++i) {
    SCOPED_TRACE(colours[i].name);
    // The 8-bit file holds rounded values: the reference starts from what it holds.
    const auto want8 =
        reference_srgb(lab8[i * 3] * 100.0 / 255, static_cast<int8_t>(lab8[i * 3 + 1]),
                       static_cast<int8_t>(lab8[i * 3 + 2]));
    const auto want16 = reference_srgb(colours[i].l, colours[i].a, colours[i].b);
    for (size_t c = 0; c < 3; ++c) {
      EXPECT_NEAR(img8->row(0)[i * 3 + c], want8[c] * 255, 2) << "channel " << c;
      // 16-bit output divided by 257 is put on the same 0..255 scale as the 8-bit check.
      EXPECT_NEAR(img16->samples<uint16_t>()[i * 3 + c] / 257.0, want16[c] * 255, 2)
          << "channel " << c;
    }
  }
  // White and black are the ends of the scale, not a cream and a grey.
  const uint8_t* white = img8->row(0);
  const uint8_t* black = img8->row(0) + 3;
  for (int c = 0; c < 3; ++c) {
    EXPECT_GE(white[c], 253);
    EXPECT_LE(black[c], 2);
  }
}

TEST(TiffDecode, OrientationTagIsAppliedOnceByTheExifStep) {
  // 3 x 2, stored rows "a b c" / "d e f"; Orientation 6 turns it a quarter clockwise.
  TempDir dir;
  const uint8_t px[] = {1, 2, 3, 4, 5, 6};
  // The test runs once through the native reader and once through the RGBA reader, which libtiff
  // could orient on its own. Both must leave the stored order to decode_image.
  for (uint16_t photometric : {uint16_t{PHOTOMETRIC_MINISBLACK}, uint16_t{PHOTOMETRIC_PALETTE}}) {
    SCOPED_TRACE(photometric == PHOTOMETRIC_PALETTE ? "RGBA reader" : "native reader");
    test::TiffSpec spec{3, 2, 1, 8, photometric};
    spec.orientation = ORIENTATION_RIGHTTOP;
    if (photometric == PHOTOMETRIC_PALETTE) {
      spec.colormap.assign(3 * 256, 0);
      // A grey ramp palette keeps each output channel equal to the pixel index, so the same value
      // checks work for RGB.
      for (int i = 0; i < 256; ++i)
        spec.colormap[static_cast<size_t>(i)] = static_cast<uint16_t>(i * 257);
    }
    const std::string path = dir.file("o.tif");
    test::write_tiff(path, spec, px);
    auto stored = decode_image(path);
    ASSERT_TRUE(stored.ok()) << pipeline_error_message(stored.error());
    EXPECT_EQ(stored->width, 3u);
    const unsigned ch = channel_count(stored->layout);
    // The unoriented decode keeps the stored order: 1 first, and 6 last in row 1.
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
  // A little-endian TIFF signature followed by a first-directory offset of all ones.
  test::write_bytes(dir.file("junk.tif"), "II*\0" + std::string(4, '\xff'));
  test::write_bytes(dir.file("png.tif"), "\x89PNG\r\n\x1a\n");

  auto message = [&](const std::string& name) {
    auto img = decode_image(dir.file(name));
    return img.ok() ? std::string("ok") : img.error().message;
  };
  // Each file's message is taken once on a single thread, as the expected value for the threaded
  // runs.
  const std::string cut = message("cut.tif"), junk = message("junk.tif"), png = message("png.tif");
  EXPECT_NE(cut, "ok");
  EXPECT_NE(junk, "ok");
  EXPECT_EQ(png, "image: Not a TIFF or MDI file, bad magic number 20617 (0x5089)");
  // The two damaged files must report different texts, or the threaded check could not tell their
  // messages apart.
  EXPECT_NE(cut, junk);

  std::vector<std::thread> threads;
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // Each thread cycles through all four files, starting at a different one: k = (t + i) % 4, so
    // thread 2 begins with png.tif. Every file is therefore decoded concurrently with the others.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        const char* names[] = {"cut.tif", "junk.tif", "png.tif", "good.tif"};
        const std::string* expected[] = {&cut, &junk, &png, nullptr};
        const int k = (t + i) % 4;
        const std::string got = message(names[k]);
        // The good file must decode. Each damaged file must give exactly its own single-threaded
        // message, not one left behind by another thread's decode.
        if (expected[k] != nullptr ? got != *expected[k] : got != "ok") ++mismatches[t];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

#if !defined(__SANITIZE_ADDRESS__)  // the sanitizer's own allocations blur the peak
// The peak resident memory of the process so far (VmHWM), in bytes.
uint64_t peak_resident_bytes() {
  uint64_t kib = 0;
  if (FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f) != nullptr) {
      // The VmHWM line gives the value in kB. A missing file or line leaves 0.
      if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtoull(line + 6, nullptr, 10);
    }
    std::fclose(f);
  }
  return kib * 1024;
}

// A 1 x 1 image in one 8192 x 8192 RGBA16 tile: 512 MiB of tile from a file of 150 bytes.
void decode_one_pixel_in_a_huge_tile(const std::string& path) {
  const uint64_t before = peak_resident_bytes();
  // Distinct exit codes tell apart an unreadable peak (2), a decode that wrongly succeeded (3) and
  // too much memory (4).
  if (before == 0) std::exit(2);
  if (decode_image(path).ok()) std::exit(3);
  const uint64_t grown = peak_resident_bytes() - before;
  std::fprintf(stderr, "peak grew by %llu bytes\n", static_cast<unsigned long long>(grown));
  // 64 MiB is far below the 512 MiB tile, so any allocation of the whole tile fails the test.
  std::exit(grown < (uint64_t{64} << 20) ? 0 : 4);
}

TEST(TiffDecode, AHugeTileInATinyFileTakesNoMemory) {
  TempDir dir;
  // One pixel in one tile: 16-bit RGB with a fourth sample marked as unassociated alpha. The tile
  // is 8192 x 8192, 8192 * 8192 * 4 * 2 bytes = 512 MiB, at offset 8 with a byte count of 1000
  // that the file cannot hold.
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
  // The threadsafe style re-runs the test binary for the child. The measured peak then starts from
  // a fresh process rather than one grown by earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(decode_one_pixel_in_a_huge_tile(dir.file("tile.tif")), testing::ExitedWithCode(0),
              "peak grew by");
}
#endif

}  // namespace
}  // namespace kiv
