// JPEG: the segment layout, the scaled standard tables, quality clamping, sizes and pixels.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "codec_readers.hpp"
#include "fixtures.hpp"
#include "kiv/encode.hpp"

namespace kiv {
namespace {

using test::Bytes;

// Base luminance table in row-major 8x8 order. expected_dqt reorders it with kZigZag.
constexpr std::array<int, 64> kLuminance = {
    16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
    14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
    18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
    49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
// Base chrominance table, in the same row-major order.
constexpr std::array<int, 64> kChrominance = {
    17, 18, 24, 47, 99, 99, 99, 99, 18, 21, 26, 66, 99, 99, 99, 99, 24, 26, 56, 99, 99, 99,
    99, 99, 47, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// Position in the 8x8 block (row-major) of each zig-zag index: DQT stores tables in that order.
constexpr std::array<int, 64> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Builds the payload the encoder's DQT segment should carry: a byte holding the table id (8-bit
// precision), then the 64 scaled entries in zig-zag order. At q 85 the scale is 30, so the first
// entry 16 becomes (16*30+50)/100 = 5.
Bytes expected_dqt(int table_id, const std::array<int, 64>& base, int q) {
  // Below 50 the scale is 5000/q, and from 50 up it is 200-2q. Both give 100 at q 50, which keeps
  // the base table unchanged. q 49 gives 5000/49 = 102 in integer division.
  const int scale = q < 50 ? 5000 / q : 200 - 2 * q;
  Bytes out{static_cast<uint8_t>(table_id)};
  for (int k = 0; k < 64; ++k) {
    // Adding 50 rounds the division by 100 to the nearest integer.
    int v = (base[kZigZag[k]] * scale + 50) / 100;
    // q 1 gives scale 5000, so 16 becomes 800 and is held at 255. q 100 gives scale 0, so every
    // entry becomes 0 and is raised to 1.
    v = v < 1 ? 1 : (v > 255 ? 255 : v);
    out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

// Returns an empty vector on failure, so the caller's comparisons still run after the failed
// expectation has been reported.
Bytes encode(const Image& image, uint8_t q) {
  auto r = encode_jpeg(image, q);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : pipeline_error_message(r.error()));
  return r.ok() ? *r : Bytes{};
}

TEST(JpegEncoder, WritesTheSegmentsInTheFixedOrderAndNothingElse) {
  const Bytes file = encode(test::gradient(37, 21, PixelLayout::rgb8), 85);
  size_t scan = 0;
  // scan receives the offset where the loop below starts checking the entropy-coded bytes.
  auto seg = test::jpeg_segments(file, &scan);
  std::vector<uint8_t> markers;
  for (auto& s : seg) markers.push_back(s.marker);
  // SOI, APP0, SOF0, two DQT, four DHT, SOS and EOI, in exactly this order.
  EXPECT_EQ(markers, (std::vector<uint8_t>{0xD8, 0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4,
                                           0xDA, 0xD9}));
  // Guards the fixed segment indexes used below.
  ASSERT_EQ(seg.size(), 11u);

  // APP0: "JFIF\0", version 1.02, units 0, density 1 x 1, no thumbnail.
  EXPECT_EQ(seg[1].payload, (Bytes{'J', 'F', 'I', 'F', 0, 1, 2, 0, 0, 1, 0, 1, 0, 0}));
  // SOF0: 8-bit, height 21, width 37, Y/Cb/Cr with sampling 1x1 and tables 0, 1, 1.
  EXPECT_EQ(seg[2].payload, (Bytes{8, 0, 21, 0, 37, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1}));
  // SOS: the three components in one scan, Huffman tables 0, 1, 1, full spectrum.
  EXPECT_EQ(seg[9].payload, (Bytes{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0}));

  // The entropy-coded data holds only stuffed 0xFF bytes: no restart or other markers.
  for (size_t i = scan; i + 2 < file.size(); ++i) {
    // The bound i + 2 < size leaves out the file's last two bytes, the EOI marker.
    if (file[i] == 0xFF) {
      ASSERT_EQ(file[i + 1], 0x00) << "marker inside the scan at " << i;
      // Skips the stuffed zero, so a sequence such as FF 00 FF is not read as a marker starting at
      // the 00.
      ++i;
    }
  }
}

TEST(JpegEncoder, QuantisationTablesAreTheStandardOnesScaledByQuality) {
  const Image image = test::gradient(16, 16, PixelLayout::rgb8);
  // Covers both clamp ends (1 and 100) and 49, 50 and 51 around the switch between the two scale
  // formulas.
  for (int q : {1, 10, 25, 49, 50, 51, 85, 99, 100}) {
    SCOPED_TRACE(q);
    auto seg = test::jpeg_segments(encode(image, static_cast<uint8_t>(q)));
    // The fixed order puts the two DQT segments at indexes 3 and 4.
    ASSERT_GE(seg.size(), 5u);
    EXPECT_EQ(seg[3].payload, expected_dqt(0, kLuminance, q));
    EXPECT_EQ(seg[4].payload, expected_dqt(1, kChrominance, q));
  }
}

TEST(JpegEncoder, HuffmanTablesAreTheFourStandardOnes) {
  // Per-image optimised tables would change the code-length counts with the content, so two
  // very different images must carry the same four tables.
  const Bytes flat = encode(test::solid_rgb(40, 40, {10, 200, 30}), 75);
  const Bytes busy = encode(test::gradient(40, 40, PixelLayout::rgb8), 75);
  auto a = test::jpeg_segments(flat);
  auto b = test::jpeg_segments(busy);
  ASSERT_EQ(a.size(), 11u);
  ASSERT_EQ(b.size(), 11u);
  // One DHT payload: the class and id byte, code counts for lengths 1 to 16, the leading symbol
  // values and the total number of values.
  struct Expected {
    uint8_t class_id;
    Bytes counts;
    Bytes first_values;
    size_t value_count;
  };
  // In file order: DC table 0, AC table 0, DC table 1, AC table 1, with the class in the high
  // nibble and the id in the low one. value_count is the sum of the counts: 12 for each DC table,
  // and 162 for the AC tables (0x7d is 125).
  const Expected expected[4] = {
      {0x00, {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5}, 12},
      {0x10,
       {0, 2, 1, 3, 3, 2, 4, 3, 5, 5, 4, 4, 0, 0, 1, 0x7d},
       {0x01, 0x02, 0x03, 0x00, 0x04, 0x11, 0x05, 0x12, 0x21, 0x31},
       162},
      {0x01, {0, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5}, 12},
      {0x11,
       {0, 2, 1, 2, 4, 4, 3, 4, 7, 5, 4, 4, 0, 1, 2, 0x77},
       {0x00, 0x01, 0x02, 0x03, 0x11, 0x04, 0x05, 0x21, 0x31, 0x06},
       162},
  };
  for (int t = 0; t < 4; ++t) {
    SCOPED_TRACE(t);
    const Bytes& p = a[5 + t].payload;
    // 17 is one class byte plus the 16 counts. The symbol values follow.
    ASSERT_EQ(p.size(), 17 + expected[t].value_count);
    EXPECT_EQ(p[0], expected[t].class_id);
    EXPECT_EQ(Bytes(p.begin() + 1, p.begin() + 17), expected[t].counts);
    // Only the leading symbol values are compared here. The full payloads are compared across the
    // two images below.
    EXPECT_EQ(
        Bytes(p.begin() + 17, p.begin() + 17 + static_cast<long>(expected[t].first_values.size())),
        expected[t].first_values);
    // Byte-identical tables for the flat and the busy image show that the tables do not depend on
    // content.
    EXPECT_EQ(p, b[5 + t].payload);
  }
}

TEST(JpegEncoder, QualityOutsideOneToHundredIsClamped) {
  const Image image = test::gradient(24, 24, PixelLayout::rgb8);
  EXPECT_EQ(encode(image, 0), encode(image, 1));
  EXPECT_EQ(encode(image, 200), encode(image, 100));
  EXPECT_EQ(encode(image, 255), encode(image, 100));
  // Shows that quality changes the output at all. Without it, the equalities above would prove
  // nothing.
  EXPECT_NE(encode(image, 1), encode(image, 100));
}

TEST(JpegEncoder, EveryLayoutBecomesThreeComponentsCloseToItsRgbConversion) {
  for (PixelLayout layout :
       {PixelLayout::l8, PixelLayout::la8, PixelLayout::rgb8, PixelLayout::rgba8, PixelLayout::l16,
        PixelLayout::la16, PixelLayout::rgb16, PixelLayout::rgba16, PixelLayout::rgb32f,
        PixelLayout::rgba32f}) {
    SCOPED_TRACE(static_cast<int>(layout));
    // A smooth picture, so that quality 100 reproduces it within a few levels.
    Image image = *Image::create(32, 16, layout);
    const unsigned ch = channel_count(layout);
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 32; ++x) {
        for (unsigned c = 0; c < ch; ++c) {
          const size_t i = (size_t{y} * 32 + x) * ch + c;
          // Alpha channels (index 3, or index 1 of a two-channel layout) are 0. Colours are
          // 40+4x+2y+20c, at most 40+124+30+40 = 234 at x 31, y 15, c 2, so nothing wraps in 8
          // bits.
          const unsigned v = c == 3 || (ch == 2 && c == 1) ? 0 : 40 + x * 4 + y * 2 + c * 20;
          switch (bytes_per_sample(layout)) {
            case 1:
              image.samples<uint8_t>()[i] = static_cast<uint8_t>(v);
              break;
            case 2:
              // Multiplying by 257 maps 0..255 onto 0..65535 exactly, for example 255*257 = 65535.
              image.samples<uint16_t>()[i] = static_cast<uint16_t>(v * 257);
              break;
            default:
              // Float samples are the same levels on the 0..1 scale.
              image.samples<float>()[i] = static_cast<float>(v) / 255.0f;
              break;
          }
        }
      }
    }
    const Bytes file = encode(image, 100);
    auto seg = test::jpeg_segments(file);
    ASSERT_GE(seg.size(), 3u);
    // Byte 5 of the SOF0 payload is the component count, after the precision byte, two height
    // bytes and two width bytes.
    EXPECT_EQ(seg[2].payload[5], 3) << "component count";
    auto decoded = test::decode_jpeg(file);
    ASSERT_TRUE(decoded.ok);
    ASSERT_EQ(decoded.channels, 3);
    // The reference is to_rgb8 of the source, so alpha is dropped and 16-bit and float samples are
    // reduced to 8 bits before comparing.
    const Image expected = *to_rgb8(image);
    int worst = 0;
    for (size_t i = 0; i < decoded.pixels.size(); ++i) {
      worst = std::max(worst, std::abs(int{decoded.pixels[i]} - int{expected.pixels.data()[i]}));
    }
    EXPECT_LE(worst, 4);
  }
}

TEST(JpegEncoder, TransparentPixelsComeOutInTheColorStoredUnderThem) {
  // Corners cut away by rounded corners are stored as 0,0,0,0: alpha is dropped, not blended.
  Image image = test::solid_rgba(32, 32, {220, 180, 40, 255});
  // Zeroes colour and alpha of the top-left 8x8 pixels, which is exactly one block at the 1x1
  // sampling written in SOF0.
  for (uint32_t y = 0; y < 8; ++y) std::memset(image.row(y), 0, 8 * 4);
  auto decoded = test::decode_jpeg(encode(image, 95));
  ASSERT_TRUE(decoded.ok);
  // The first pixel decodes near black, the stored 0,0,0, not the surrounding colour.
  for (int c = 0; c < 3; ++c) EXPECT_LE(decoded.pixels[c], 3) << c;
  // Offset of pixel (20,20) in the three-channel decoded buffer, well away from the cleared
  // square.
  const size_t far = (size_t{20} * 32 + 20) * 3;
  EXPECT_NEAR(decoded.pixels[far], 220, 3);
  EXPECT_NEAR(decoded.pixels[far + 1], 180, 3);
  EXPECT_NEAR(decoded.pixels[far + 2], 40, 3);
}

TEST(JpegEncoder, RefusesSidesOutsideOneTo65535WithTheSizeInTheText) {
  struct Case {
    uint32_t w, h;
  };
  // Each side alone above 65535, each side at 0, and both sides at 65536.
  for (Case c : {Case{70000, 1}, Case{1, 70000}, Case{0, 5}, Case{5, 0}, Case{65536, 65536}}) {
    Image image;  // the sizes are checked before any pixel is read
    image.width = c.w;
    image.height = c.h;
    image.layout = PixelLayout::rgb8;
    auto r = encode_jpeg(image, 85);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(pipeline_error_message(r.error()),
              "image decode/encode error: Invalid image size (" + std::to_string(c.w) + " x " +
                  std::to_string(c.h) +
                  ") to encode as JPEG: width and height must be >= 1 and <= 65535");
  }
}

TEST(JpegEncoder, SidesBetweenTheEncodersLimitAnd65535FailWithItsMessage) {
  // libjpeg stops at 65500 pixels a side; SOF0 could hold up to 65535.
  Image ok = test::solid_rgb(65500, 1, {1, 2, 3});
  // 65500 itself is still accepted, so the limit sits exactly there.
  EXPECT_TRUE(encode_jpeg(ok, 85).ok());
  for (uint32_t side : {65501u, 65535u}) {
    Image wide = test::solid_rgb(side, 1, {1, 2, 3});
    // The tall case covers the other side and also a layout other than rgb8.
    Image tall = test::gradient(1, side, PixelLayout::rgba16);
    for (const Image* image : {&wide, &tall}) {
      auto r = encode_jpeg(*image, 85);
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(pipeline_error_message(r.error()),
                "image decode/encode error: Maximum supported image dimension is 65500 pixels");
    }
  }
}

TEST(JpegEncoder, RefusesAnImageWhosePixelBufferIsShort) {
  Image image;
  image.width = 4;
  image.height = 4;
  image.layout = PixelLayout::rgb8;
  // 10 bytes, where a 4x4 rgb8 image needs 48.
  image.pixels = *PixelBuffer::allocate(10);
  auto r = encode_jpeg(image, 85);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::image_codec);
}

}  // namespace
}  // namespace kiv
