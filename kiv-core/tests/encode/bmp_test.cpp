// The BMP headers and rows, read back byte by byte.
#include <gtest/gtest.h>

#include <cstring>

#include "codec_readers.hpp"
#include "fixtures.hpp"
#include "kiv/encode.hpp"

namespace kiv {
namespace {

using test::Bytes;
using test::le16;
using test::le32;
using test::varied_rgba;

// The row of the BMP's pixel data holding image row y (rows are stored bottom-up).
const uint8_t* bmp_row(const Bytes& f, uint32_t y, uint32_t height, size_t row_size) {
  // Offset 10 holds the pixel-data offset, and image row y is height - 1 - y stored rows past it;
  // with height 2, image row 0 is the second stored row.
  return f.data() + le32(f, 10) + row_size * (height - 1 - y);
}

TEST(BmpEncoder, RgbIs24BitWithTheShortInfoHeaderAndPaddedRows) {
  const Image image = test::gradient(3, 2, PixelLayout::rgb8);
  auto r = encode_bmp(image);
  ASSERT_TRUE(r.ok());
  const Bytes& f = *r;
  // A 14-byte file header, a 40-byte info header and 2 rows of 3 * 3 = 9 bytes, each padded up to
  // a multiple of 4, which gives 12.
  ASSERT_EQ(f.size(), 14u + 40 + 12 * 2);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(le32(f, 2), f.size());
  EXPECT_EQ(le32(f, 6), 0u);
  EXPECT_EQ(le32(f, 10), 54u);
  EXPECT_EQ(le32(f, 14), 40u);
  EXPECT_EQ(le32(f, 18), 3u);
  EXPECT_EQ(le32(f, 22), 2u);
  EXPECT_EQ(le16(f, 26), 1u);
  EXPECT_EQ(le16(f, 28), 24u);
  EXPECT_EQ(le32(f, 30), 0u);  // BI_RGB
  // The image-size field is the padded pixel data alone: 12 * 2 = 24.
  EXPECT_EQ(le32(f, 34), 24u);
  for (uint32_t y = 0; y < 2; ++y) {
    const uint8_t* row = bmp_row(f, y, 2, 12);
    for (uint32_t x = 0; x < 3; ++x) {
      const uint8_t* p = image.row(y) + x * 3;
      // Stored pixels run blue, green, red, so they are compared against the image channels in
      // reverse.
      EXPECT_EQ(row[x * 3], p[2]);
      EXPECT_EQ(row[x * 3 + 1], p[1]);
      EXPECT_EQ(row[x * 3 + 2], p[0]);
    }
    // The three padding bytes after the 9 pixel bytes must be zero.
    EXPECT_EQ(row[9], 0);
    EXPECT_EQ(row[10], 0);
    EXPECT_EQ(row[11], 0);
  }
}

TEST(BmpEncoder, RgbaIs32BitWithTheV4HeaderAndChannelMasks) {
  const Image image = varied_rgba(5, 3);
  auto r = encode_bmp(image);
  ASSERT_TRUE(r.ok());
  const Bytes& f = *r;
  // The header is 108 bytes, and rows of 5 * 4 = 20 bytes are already a multiple of 4, so they
  // carry no padding.
  ASSERT_EQ(f.size(), 14u + 108 + 20 * 3);
  EXPECT_EQ(le32(f, 10), 122u);
  EXPECT_EQ(le32(f, 14), 108u);
  EXPECT_EQ(le16(f, 28), 32u);
  EXPECT_EQ(le32(f, 30), 3u);  // BI_BITFIELDS
  // The red, green, blue and alpha masks follow the first 40 bytes of the V4 header.
  EXPECT_EQ(le32(f, 54), 0x00FF0000u);
  EXPECT_EQ(le32(f, 58), 0x0000FF00u);
  EXPECT_EQ(le32(f, 62), 0x000000FFu);
  EXPECT_EQ(le32(f, 66), 0xFF000000u);
  for (uint32_t y = 0; y < 3; ++y) {
    const uint8_t* row = bmp_row(f, y, 3, 20);
    for (uint32_t x = 0; x < 5; ++x) {
      const uint8_t* p = image.row(y) + x * 4;
      const uint8_t* q = row + x * 4;
      EXPECT_EQ((Bytes{q[0], q[1], q[2], q[3]}), (Bytes{p[2], p[1], p[0], p[3]})) << x << "," << y;
    }
  }
}

TEST(BmpEncoder, GreyIsAn8BitPaletteImageAndDeepLayoutsAreBroughtTo8Bits) {
  struct Case {
    PixelLayout layout;
    uint16_t bits;
  };
  for (Case c :
       {Case{PixelLayout::l8, 8}, Case{PixelLayout::la8, 8}, Case{PixelLayout::l16, 8},
        Case{PixelLayout::la16, 8}, Case{PixelLayout::rgb16, 24}, Case{PixelLayout::rgba32f, 32}}) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    const Image image = test::gradient(6, 4, c.layout);
    auto r = encode_bmp(image);
    ASSERT_TRUE(r.ok());
    const Bytes& f = *r;
    EXPECT_EQ(le16(f, 28), c.bits);
    const Image eight = *to_8bit(image);
    const unsigned ch = channel_count(eight.layout);
    // Bytes per row rounded up to a multiple of 4: at 24 bits, 6 * 3 = 18 becomes 20; at 8 bits, 6
    // becomes 8.
    const size_t row_size = (6 * size_t{c.bits} / 8 + 3) / 4 * 4;
    if (c.bits == 8) {
      // A 256-entry palette of 4 bytes each (1024 bytes) sits between the headers and the pixels.
      EXPECT_EQ(le32(f, 10), 14u + 40 + 1024);
      EXPECT_EQ(le32(f, 46), 256u);
      for (uint32_t i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i);
        // Entry i is the grey i in blue, green, red order with a zero reserved byte, so palette
        // indices equal grey levels.
        ASSERT_EQ((Bytes(f.begin() + 54 + i * 4, f.begin() + 58 + i * 4)), (Bytes{v, v, v, 0}));
      }
    }
    for (uint32_t y = 0; y < 4; ++y) {
      const uint8_t* row = bmp_row(f, y, 4, row_size);
      for (uint32_t x = 0; x < 6; ++x) {
        const uint8_t* p = eight.row(y) + x * ch;
        if (c.bits == 8) {
          EXPECT_EQ(row[x], p[0]);
        } else {
          // At 24 and 32 bits, blue comes first and red third within each pixel.
          EXPECT_EQ(row[x * (c.bits / 8)], p[2]);
          EXPECT_EQ(row[x * (c.bits / 8) + 2], p[0]);
        }
      }
    }
  }
}

TEST(BmpEncoder, RefusesImagesBeyondTheFileSizeField) {
  Image image;  // the size is checked before any pixel is read
  image.width = 70000;
  image.height = 70000;
  image.layout = PixelLayout::rgb8;
  auto r = encode_bmp(image);
  ASSERT_FALSE(r.ok());
  // Rows are 70000 * 3 = 210000 bytes, already a multiple of 4; 70000 of them plus the 54 header
  // bytes exceed what the 32-bit size field holds.
  EXPECT_EQ(pipeline_error_message(r.error()),
            "image decode/encode error: the image is too large for a BMP file (14700000054 bytes, "
            "at most 4294967295)");
}

}  // namespace
}  // namespace kiv
