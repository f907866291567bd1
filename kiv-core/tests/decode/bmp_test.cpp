// BMP reading: palettes, RLE, 16/24/32-bit, bit fields, header versions, row order, damage.
#include <gtest/gtest.h>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

using test::pixels_of;
using test::put_le16;
using test::put_le32;

using Bmp = test::BmpFile;

// Goes straight to the BMP decoder through an in-memory reader, so no file or extension is
// involved. The limit defaults to the library's decode limit.
PResult<Image> decode(const std::string& bytes, uint64_t limit = kDecodeLimitBytes) {
  decode::detail::MemoryReader reader(bytes.data(), bytes.size());
  return decode::detail::decode_bmp(reader, limit);
}

// Each int becomes one byte through the char cast, so values 0 to 255 can be written as they
// appear in the format, e.g. raw({0, 1}) is two bytes.
std::string raw(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// Each Bmp lists header size, width, height, bits per pixel, compression, bit masks, palette,
// colours used and pixel bytes. A negative height stores rows top-down.
TEST(BmpDecode, FormatsAndRowOrder) {
  // Entries are written as 0xRRGGBB, so index 1 is red, 2 green and 3 blue.
  const std::vector<uint32_t> palette = {0x000000, 0xff0000, 0x00ff00, 0x0000ff};
  struct Case {
    const char* name;
    Bmp bmp;
    PixelLayout layout;
    // Pixel bytes are stored blue-green-red, bottom row first, and each row is padded to 4 bytes.
    // In the first case, 2 pixels give 6 bytes plus 2 of padding; stored row 1, 2, 3, 4, 5, 6 is
    // the bottom row, so it comes out last as 3, 2, 1, 6, 5, 4. In the 5-6-5 case, pixel 0x8410
    // holds red 16 of 31, green 32 of 63 and blue 16 of 31, which scale to 132, 130 and 132. In
    // the RLE8 case, the literal's third pixel lies past the 4-pixel width and does not appear.
    // Pixels the stream never sets come out as 0, 0, 0.
    std::vector<uint8_t> expected;  // output rows top to bottom
  } cases[] = {
      {"24-bit bottom-up",
       {40, 2, 2, 24, 0, {}, {}, 0, raw({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0})},
       PixelLayout::rgb8,
       {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
      {"24-bit top-down",
       {40, 2, -2, 24, 0, {}, {}, 0, raw({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0})},
       PixelLayout::rgb8,
       {3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}},
      {"24-bit, the last row without its padding",
       {40, 2, 2, 24, 0, {}, {}, 0, raw({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12})},
       PixelLayout::rgb8,
       {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
      {"32-bit plain ignores the fourth byte",
       {40, 1, 1, 32, 0, {}, {}, 0, raw({1, 2, 3, 0})},
       PixelLayout::rgb8,
       {3, 2, 1}},
      {"16-bit 5-5-5",
       {40, 1, 1, 16, 0, {}, {}, 0, raw({0x1f, 0x7c, 0, 0})},
       PixelLayout::rgb8,
       {255, 0, 255}},
      {"16-bit bit fields 5-6-5",
       {40, 2, 1, 16, 3, {0xf800, 0x07e0, 0x001f}, {}, 0, raw({0xe0, 0x07, 0x10, 0x84})},
       PixelLayout::rgb8,
       {0, 255, 0, 132, 130, 132}},
      {"32-bit V4 bit fields with alpha",
       {108,
        1,
        1,
        32,
        3,
        {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000},
        {},
        0,
        raw({1, 2, 3, 4})},
       PixelLayout::rgba8,
       {3, 2, 1, 4}},
      {"32-bit V5 bit fields with alpha",
       {124,
        1,
        1,
        32,
        3,
        {0x000000ff, 0x0000ff00, 0x00ff0000, 0xff000000},
        {},
        0,
        raw({1, 2, 3, 4})},
       PixelLayout::rgba8,
       {1, 2, 3, 4}},
      {"alpha bit fields after an info header",
       {40,
        1,
        1,
        32,
        6,
        {0x00ff0000, 0x0000ff00, 0x000000ff, 0xff000000},
        {},
        0,
        raw({1, 2, 3, 4})},
       PixelLayout::rgba8,
       {3, 2, 1, 4}},
      {"1-bit palette",
       {40, 3, 1, 1, 0, {}, {0x102030, 0xa0b0c0}, 2, raw({0xa0, 0, 0, 0})},
       PixelLayout::rgb8,
       {0xa0, 0xb0, 0xc0, 0x10, 0x20, 0x30, 0xa0, 0xb0, 0xc0}},
      {"4-bit palette",
       {40, 3, 1, 4, 0, {}, palette, 4, raw({0x12, 0x30, 0, 0})},
       PixelLayout::rgb8,
       {255, 0, 0, 0, 255, 0, 0, 0, 255}},
      {"8-bit palette, index beyond it is black",
       {40, 2, 1, 8, 0, {}, palette, 4, raw({3, 200, 0, 0})},
       PixelLayout::rgb8,
       {0, 0, 255, 0, 0, 0}},
      {"core header with 3-byte palette",
       {12, 2, 1, 8, 0, {}, std::vector<uint32_t>(256, 0x00ff00), 0, raw({0, 1, 0, 0})},
       PixelLayout::rgb8,
       {0, 255, 0, 0, 255, 0}},
      {"RLE8 runs, literal, end of line, delta",
       {40,
        4,
        2,
        8,
        1,
        {},
        palette,
        4,
        // row 0 (bottom): run of 2 x index 1, literal 3 pixels [2,3,1] padded; end of line
        // row 1 (top): delta (1, 0), run 1 x index 3, end of bitmap
        raw({2, 1, 0, 3, 2, 3, 1, 0, 0, 0, 0, 2, 1, 0, 1, 3, 0, 1})},
       PixelLayout::rgb8,
       {0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255}},
      {"RLE4 alternating nibbles",
       {40, 3, 1, 4, 2, {}, palette, 4, raw({3, 0x12, 0, 1})},
       PixelLayout::rgb8,
       {255, 0, 0, 0, 255, 0, 255, 0, 0}},
  };
  // Every case must decode, and both the output layout and the top-to-bottom pixel bytes must
  // match.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode(c.bmp.bytes());
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, c.layout);
    EXPECT_EQ(pixels_of(*img), c.expected);
  }
}

// A palette shorter than the header's count (colors_used 0 means the full 256 entries) ends
// where the pixels start: pixels after a correct offset are never read from further on, however
// long the file is.
TEST(BmpDecode, AShortPaletteEndsAtTheOffsetHoweverLongTheFile) {
  std::vector<uint32_t> palette;
  // Entry i has red i * 16, green 255 - i * 16 and blue i * 8, so all 16 entries differ.
  for (uint32_t i = 0; i < 16; ++i) palette.push_back((i * 16) << 16 | (255 - i * 16) << 8 | i * 8);
  const int width = 64, height = 16;
  // Pairs of pixels share an index, and the index shifts by one on each row above. Row 1, x 2
  // gives (1 + 1) % 16 = 2.
  const auto index = [](int row, int x) { return (x / 2 + row) % 16; };  // row 0 at the bottom
  std::string rle;
  for (int row = 0; row < height; ++row) {
    // Each pair of pixels becomes one RLE8 run of length 2.
    for (int x = 0; x < width; x += 2) rle += raw({2, index(row, x)});
    // End of line after each row; the end-of-bitmap code follows the last row.
    rle += raw({0, 0});
  }
  rle += raw({0, 1});
  // The 240 missing entries at 4 bytes each would take 960 bytes. The RLE stream is 16 * 66 + 2 =
  // 1058 bytes, so a decoder reading 256 entries would swallow pixels.
  ASSERT_GT(rle.size(), 960u);  // longer than the 240 palette entries the header leaves out
  std::string rows;
  for (int row = 0; row < 2; ++row)
    for (int x = 0; x < 4; ++x) rows += static_cast<char>(index(row, x));
  // The two rows take 8 bytes, so a 1024-byte palette read would also run into these trailing
  // bytes.
  rows += std::string(2000, '\xee');  // bytes after the pixels

  struct Case {
    const char* name;
    Bmp bmp;
  };
  const Case cases[] = {
      {"RLE8", {40, width, height, 8, 1, {}, palette, 0, rle}},
      {"uncompressed, bytes after the pixels", {40, 4, 2, 8, 0, {}, palette, 0, rows}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode(c.bmp.bytes());
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    std::vector<uint8_t> expected;
    for (int y = 0; y < c.bmp.height; ++y) {
      for (int x = 0; x < c.bmp.width; ++x) {
        // Output row y is stored row height - 1 - y, because stored row 0 is the bottom.
        const uint32_t entry = palette[index(c.bmp.height - 1 - y, x)];
        expected.insert(expected.end(),
                        {static_cast<uint8_t>(entry >> 16), static_cast<uint8_t>(entry >> 8),
                         static_cast<uint8_t>(entry)});
      }
    }
    EXPECT_EQ(pixels_of(*img), expected);
  }
}

TEST(BmpDecode, DamagedAndUnsupportedFiles) {
  // A 4 x 4 24-bit image needs 4 rows of 12 bytes, 48 in all, but only 30 are given.
  Bmp cut{40, 4, 4, 24, 0, {}, {}, 0, std::string(30, '\0')};
  Bmp zero_width{40, 0, 4, 24, 0, {}, {}, 0, {}};
  // Negative height, meaning top-down, together with RLE8 compression.
  Bmp rle_top_down{40, 4, -4, 8, 1, {}, {0}, 1, raw({0, 1})};
  // 4 x 2 RLE8 images that end before their last row and the end-of-bitmap code.
  Bmp rle_no_end{40, 4, 2, 8, 1, {}, {0}, 1, raw({4, 0, 0, 0, 4, 0})};
  // A run of 4 and an end of line, then a literal of 4 pixels with only two bytes left.
  Bmp rle_cut_in_literal{40, 4, 2, 8, 1, {}, {0}, 1, raw({4, 0, 0, 0, 0, 4, 0, 0})};
  // A run of 4, then a delta code whose two offset bytes are cut to one.
  Bmp rle_cut_in_delta{40, 4, 2, 8, 1, {}, {0}, 1, raw({4, 0, 0, 2, 1})};
  // Rows are 12 bytes, so the second row is one pixel byte short. This differs from the earlier
  // case where only the padding is missing, which decodes.
  Bmp last_row_cut{40, 4, 2, 24, 0, {}, {}, 0, std::string(12 + 11, '\0')};
  // Compression 4 is the embedded-JPEG case named in the expected message.
  Bmp jpeg_inside{40, 4, 4, 24, 4, {}, {}, 0, "...."};
  Bmp odd_depth{40, 4, 4, 2, 0, {}, {}, 0, std::string(16, '\0')};
  Bmp odd_header{20, 4, 4, 24, 0, {}, {}, 0, {}};
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"not bmp", "GIF89a" + std::string(40, '\0'), "not a BMP file: the signature is missing"},
      {"short", "BM\0\0", "the BMP header ends early"},
      {"pixels cut", cut.bytes(), "the BMP pixel data ends early"},
      {"last row cut inside its pixels", last_row_cut.bytes(), "the BMP pixel data ends early"},
      {"RLE without its end", rle_no_end.bytes(), "the BMP pixel data ends early"},
      {"RLE cut inside a literal run", rle_cut_in_literal.bytes(), "the BMP pixel data ends early"},
      {"RLE cut inside a delta", rle_cut_in_delta.bytes(), "the BMP pixel data ends early"},
      {"zero width", zero_width.bytes(), "invalid BMP size 0 x 4"},
      {"RLE top-down", rle_top_down.bytes(),
       "invalid BMP: compressed images cannot be stored top-down"},
      {"embedded JPEG", jpeg_inside.bytes(),
       "BMP files with embedded JPEG or PNG data are not supported"},
      {"2-bit", odd_depth.bytes(), "unsupported BMP format: 2 bits per pixel with compression 0"},
      {"header size", odd_header.bytes(), "unsupported BMP header size 20"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode(c.bytes);
    // A decode that succeeds is reported, and the loop skips reading error() from it.
    if (img.ok()) {
      ADD_FAILURE() << "decoded";
      continue;
    }
    EXPECT_EQ(img.error().message, c.text);
  }
}

}  // namespace
}  // namespace kiv
