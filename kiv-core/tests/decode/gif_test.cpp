// GIF decoding: the first frame on its screen, interlacing, clipping, limits, damage.
#include <gtest/gtest.h>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"
#include "memory_decode.hpp"

namespace kiv {
namespace {

using test::bytes_of;
using test::decode_with;
using test::TempDir;

// Indices 0 to 3 are red, green, blue and grey 9, 9, 9.
const std::vector<GifColorType> kGlobal = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};

// The 2 x 2 frame sits at (1, 1) with index 1 transparent. The second frame covers the whole
// screen in blue and must not appear.
TEST(GifDecode, FirstFrameComposedOnTheScreen) {
  test::GifFrame frame{1, 1, 2, 2, false, 1, {}, {0, 1, 2, 3}};
  test::GifFrame second{0, 0, 4, 3, false, -1, {}, std::vector<uint8_t>(12, 2)};
  auto img =
      decode_with(decode::detail::decode_gif, test::encode_gif(4, 3, kGlobal, {frame, second}));
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->layout, PixelLayout::rgba8);
  ASSERT_EQ(img->width, 4u);
  ASSERT_EQ(img->height, 3u);
  // Copies the 4 RGBA bytes of pixel (x, y) from its row.
  auto px = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = img->row(y) + x * 4;
    return std::vector<uint8_t>(p, p + 4);
  };
  const std::vector<uint8_t> clear{0, 0, 0, 0};
  EXPECT_EQ(px(0, 0), clear);                                   // outside the frame
  EXPECT_EQ(px(1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));  // index 0
  EXPECT_EQ(px(2, 1), clear);                                   // index 1 is transparent
  EXPECT_EQ(px(1, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
  // Index 3, the grey entry, at the frame's bottom-right pixel.
  EXPECT_EQ(px(2, 2), (std::vector<uint8_t>{9, 9, 9, 255}));
  EXPECT_EQ(px(3, 2), clear);  // the second frame is not drawn
}

TEST(GifDecode, InterlacedFrameWithLocalColors) {
  std::vector<uint8_t> indices(3 * 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 3; ++x) indices[y * 3 + x] = static_cast<uint8_t>(y % 2);
  }
  // The local colours replace the global ones, and even rows use index 0, odd rows index 1.
  // Interlaced rows arrive out of order and must still land on their own rows.
  test::GifFrame frame{0, 0, 3, 10, true, -1, {{1, 2, 3}, {4, 5, 6}}, indices};
  auto img = decode_with(decode::detail::decode_gif, test::encode_gif(3, 10, kGlobal, {frame}));
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  for (uint32_t y = 0; y < 10; ++y) {
    SCOPED_TRACE(y);
    // Offset 4 is pixel x = 1.
    const uint8_t* p = img->row(y) + 4;
    EXPECT_EQ(p[0], y % 2 ? 4 : 1);
    EXPECT_EQ(p[3], 255);
  }
}

TEST(GifDecode, FrameReachingPastTheScreenIsClipped) {
  // The 3 x 2 frame starts at (2, 1) on a 3 x 2 screen. Only its first pixel, index 0, lies on the
  // screen.
  test::GifFrame frame{2, 1, 3, 2, false, -1, {}, {0, 1, 2, 3, 0, 1}};
  auto img = decode_with(decode::detail::decode_gif, test::encode_gif(3, 2, kGlobal, {frame}));
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->row(1)[2 * 4 + 0], 255);  // index 0 at (2, 1)
}

TEST(GifDecode, FrameTallerThanTheScreenGivesItsVisibleRows) {
  // Reading stops after the last row on the screen; in an interlaced frame that row comes in
  // the last pass (row 1 of a 3-row screen), after rows that are off the screen.
  for (const bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "sequential");
    std::vector<uint8_t> indices(2 * 10);
    // With width 2, i / 2 is the row, so row y uses index y % 3.
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<uint8_t>((i / 2) % 3);
    test::GifFrame frame{0, 0, 2, 10, interlaced, -1, {}, indices};
    auto img = decode_with(decode::detail::decode_gif, test::encode_gif(2, 3, kGlobal, {frame}));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    ASSERT_EQ(img->height, 3u);
    for (uint32_t y = 0; y < 3; ++y) {
      SCOPED_TRACE(y);
      const GifColorType& c = kGlobal[y % 3];
      EXPECT_EQ(test::rgba_at(*img, 1, y), (std::array<int, 4>{c.Red, c.Green, c.Blue, 255}));
    }
  }
}

// Screen 2 x 2 without a global colour table, one image without a local one.
std::string no_color_table() {
  std::string g = "GIF89a";
  // Screen width and height of 2 each, written as two little-endian 16-bit values in one 32-bit
  // write.
  test::put_le32(g, 0x00020002);
  // Zero flags mean no global colour table; background index and aspect ratio follow as zeros.
  g += std::string(3, '\0');
  g += ',';
  test::put_le32(g, 0);
  // The image is 2 x 2, after a left and top of 0.
  test::put_le32(g, 0x00020002);
  // Zero flags mean no local table. Then come LZW minimum code size 2, an empty sub-block ending
  // the data, and the ';' trailer.
  g += std::string("\0\x02\x00;", 4);
  return g;
}

// Gives indices 0 to 3 in an irregular order; i = 0 to 5 gives 0, 3, 2, 1, 0, 0.
std::vector<uint8_t> noisy_indices(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>((i * 7 + i / 5) % 4);
  return v;
}

TEST(GifDecode, FileCutAfterTheLastPixelStillDecodes) {
  // Without the block terminator and the trailer, every pixel is still there.
  test::GifFrame frame{0, 0, 16, 16, false, -1, {}, noisy_indices(256)};
  const std::string good = test::encode_gif(16, 16, kGlobal, {frame});
  auto full = decode_with(decode::detail::decode_gif, good);
  auto cut = decode_with(decode::detail::decode_gif, good.substr(0, good.size() - 2));
  ASSERT_TRUE(full.ok());
  ASSERT_TRUE(cut.ok()) << pipeline_error_message(cut.error());
  // The cut file must give the same pixels as the whole one.
  EXPECT_EQ(bytes_of(*cut), bytes_of(*full));
}

TEST(GifDecode, DamagedFiles) {
  test::GifFrame frame{0, 0, 64, 64, false, -1, {}, noisy_indices(64 * 64)};
  const std::string good = test::encode_gif(64, 64, kGlobal, {frame});
  // The image descriptor is ',' plus 9 bytes of position, size and flags, so this offset is where
  // the image data begins.
  const size_t image_data = good.find(',') + 10;  // after the image descriptor
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"not gif", "\x89PNG\r\n\x1a\n....", "Data is not in GIF format"},
      {"no image", good.substr(0, 13 + 12) + ";", "the GIF file holds no image"},
      {"cut in the pixels", good.substr(0, good.size() / 2), "the GIF file ends early"},
      {"cut before the image data", good.substr(0, image_data), "the GIF file ends early"},
      {"no colour table", no_color_table(), "the GIF image has no colour table"},
  };
  // Each case must fail with the image_codec kind and exactly the listed message. In "no image",
  // the 13 bytes are the signature and screen descriptor, and the 12 bytes are four 3-byte global
  // colours.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode_with(decode::detail::decode_gif, c.bytes);
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(img.error().message, c.text);
  }
}

}  // namespace
}  // namespace kiv
