// WebP and GIF decoding.
#include <gtest/gtest.h>

#include "decode/formats.hpp"
#include "encoders.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

using test::TempDir;

std::string bytes_of(const Image& img) {
  return std::string(reinterpret_cast<const char*>(img.pixels.data()), img.pixels.size());
}

PResult<Image> decode_with(PResult<Image> (*fn)(decode::detail::Reader&, uint64_t),
                           const std::string& bytes, uint64_t limit = kDecodeLimitBytes) {
  decode::detail::MemoryReader reader(bytes.data(), bytes.size());
  return fn(reader, limit);
}

TEST(WebpDecode, LayoutFollowsTheFilesAlpha) {
  for (PixelLayout layout : {PixelLayout::rgb8, PixelLayout::rgba8}) {
    SCOPED_TRACE(int(layout));
    Image src = test::gradient(17, 9, layout);
    if (layout == PixelLayout::rgba8) {
      for (size_t i = 3; i < src.pixels.size(); i += 4) src.pixels.data()[i] = static_cast<uint8_t>(i);
    }
    auto img = decode_with(decode::detail::decode_webp, test::encode_webp_lossless(src));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, layout);
    EXPECT_EQ(bytes_of(*img), bytes_of(src));
  }
}

TEST(WebpDecode, OpaqueRgbaFileDecodesAsRgb) {
  // The encoder leaves out alpha when every pixel is opaque.
  const Image src = test::solid_rgba(4, 4, {1, 2, 3, 255});
  auto img = decode_with(decode::detail::decode_webp, test::encode_webp_lossless(src));
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(img->layout, PixelLayout::rgb8);
}

std::string riff(const std::string& chunks) {
  std::string out = "RIFF";
  test::put_le32(out, static_cast<uint32_t>(4 + chunks.size()));
  return out + "WEBP" + chunks;
}

std::string vp8x(uint8_t flags, uint32_t width, uint32_t height) {
  std::string c = "VP8X";
  test::put_le32(c, 10);
  c += static_cast<char>(flags);
  c += std::string(3, '\0');
  auto put24 = [&](uint32_t v) {
    c += static_cast<char>(v & 0xff);
    c += static_cast<char>((v >> 8) & 0xff);
    c += static_cast<char>((v >> 16) & 0xff);
  };
  put24(width - 1);
  put24(height - 1);
  return c;
}

TEST(WebpDecode, AnimatedAndDamagedFilesFail) {
  const std::string good = test::encode_webp_lossless(test::gradient(40, 30, PixelLayout::rgb8));
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"animated without frames", riff(vp8x(0x02, 10, 10) + "ANIM" + std::string(10, '\0')),
       "invalid animated WebP file"},
      {"not webp", "GIF89a" + std::string(60, '\0'), "invalid WebP bitstream"},
      {"cut", good.substr(0, good.size() / 2), "the WebP file ends early"},
      {"empty", "", "the WebP file ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode_with(decode::detail::decode_webp, c.bytes);
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(img.error().message, c.text);
  }
}

void put24(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
  s += static_cast<char>((v >> 16) & 0xff);
}

// One ANMF chunk holding a lossless frame at (x, y) (even offsets).
std::string anmf(const Image& frame, uint32_t x, uint32_t y) {
  const std::string simple = test::encode_webp_lossless(frame);
  std::string payload;
  put24(payload, x / 2);
  put24(payload, y / 2);
  put24(payload, frame.width - 1);
  put24(payload, frame.height - 1);
  put24(payload, 100);  // duration
  payload += '\0';      // no blending flags: alpha-blend, no dispose
  payload += simple.substr(12);  // the VP8L chunk without the RIFF header
  std::string chunk = "ANMF";
  test::put_le32(chunk, static_cast<uint32_t>(payload.size()));
  chunk += payload;
  if (payload.size() % 2) chunk += '\0';
  return chunk;
}

TEST(WebpDecode, AnimatedFileGivesItsFirstFrameOnTheCanvas) {
  const Image first = test::solid_rgba(4, 2, {10, 20, 30, 255});
  const Image second = test::solid_rgba(6, 4, {200, 0, 0, 255});
  std::string anim = "ANIM";
  test::put_le32(anim, 6);
  anim += std::string(6, '\0');  // transparent background, loop forever
  const std::string bytes = riff(vp8x(0x12, 6, 4) + anim + anmf(first, 2, 2) + anmf(second, 0, 0));
  auto img = decode_with(decode::detail::decode_webp, bytes);
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->layout, PixelLayout::rgba8);
  ASSERT_EQ(img->width, 6u);
  ASSERT_EQ(img->height, 4u);
  auto px = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = img->row(y) + x * 4;
    return std::vector<uint8_t>(p, p + 4);
  };
  EXPECT_EQ(px(0, 0)[3], 0);                                     // canvas outside the frame
  EXPECT_EQ(px(2, 2), (std::vector<uint8_t>{10, 20, 30, 255}));  // the first frame
  EXPECT_EQ(px(5, 3), (std::vector<uint8_t>{10, 20, 30, 255}));
}

TEST(WebpDecode, AnimatedCanvasCountsTheDecodersTwoCanvases) {
  // A 6 x 4 RGBA canvas is 96 bytes; the animation decoder holds two more of them.
  std::string anim = "ANIM";
  test::put_le32(anim, 6);
  anim += std::string(6, '\0');
  const std::string bytes =
      riff(vp8x(0x12, 6, 4) + anim + anmf(test::solid_rgba(2, 2, {1, 2, 3, 255}), 0, 0));
  EXPECT_TRUE(decode_with(decode::detail::decode_webp, bytes, 288).ok());
  auto img = decode_with(decode::detail::decode_webp, bytes, 287);
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(img.error().message,
            "animated image of 6 x 4 pixels needs 288 bytes with the animation decoder's two "
            "canvases, more than the decoding limit of 287 bytes");
}

TEST(WebpDecode, LimitAndSizeFromTheHeader) {
  // A 16383 x 16383 canvas with alpha needs about 1 GiB.
  TempDir dir;
  std::string vp8l = "VP8L";
  test::put_le32(vp8l, 5);
  vp8l += '\x2f';
  test::put_le32(vp8l, 16382u | (16382u << 14) | (1u << 28));
  test::write_bytes(dir.file("huge.webp"), riff(vp8x(0x10, 16383, 16383) + vp8l + std::string(64, '\0')));
  auto img = decode_image(dir.file("huge.webp"));
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(img.error().message,
            "image of 16383 x 16383 pixels needs 1073610756 bytes, more than the decoding limit "
            "of 536870912 bytes");
  EXPECT_EQ(read_image_size(dir.file("huge.webp")), std::make_pair(16383u, 16383u));
  test::write_bytes(dir.file("a.webp"), test::encode_webp_lossless(test::gradient(7, 5, PixelLayout::rgb8)));
  EXPECT_EQ(read_image_size(dir.file("a.webp")), std::make_pair(7u, 5u));
}

const std::vector<GifColorType> kGlobal = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {9, 9, 9}};

TEST(GifDecode, FirstFrameComposedOnTheScreen) {
  test::GifFrame frame{1, 1, 2, 2, false, 1, {}, {0, 1, 2, 3}};
  test::GifFrame second{0, 0, 4, 3, false, -1, {}, std::vector<uint8_t>(12, 2)};
  auto img =
      decode_with(decode::detail::decode_gif, test::encode_gif(4, 3, kGlobal, {frame, second}));
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->layout, PixelLayout::rgba8);
  ASSERT_EQ(img->width, 4u);
  ASSERT_EQ(img->height, 3u);
  auto px = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = img->row(y) + x * 4;
    return std::vector<uint8_t>(p, p + 4);
  };
  const std::vector<uint8_t> clear{0, 0, 0, 0};
  EXPECT_EQ(px(0, 0), clear);                                  // outside the frame
  EXPECT_EQ(px(1, 1), (std::vector<uint8_t>{255, 0, 0, 255}));  // index 0
  EXPECT_EQ(px(2, 1), clear);                                  // index 1 is transparent
  EXPECT_EQ(px(1, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(px(2, 2), (std::vector<uint8_t>{9, 9, 9, 255}));
  EXPECT_EQ(px(3, 2), clear);                                  // the second frame is not drawn
}

TEST(GifDecode, InterlacedFrameWithLocalColors) {
  std::vector<uint8_t> indices(3 * 10);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 3; ++x) indices[y * 3 + x] = static_cast<uint8_t>(y % 2);
  }
  test::GifFrame frame{0, 0, 3, 10, true, -1, {{1, 2, 3}, {4, 5, 6}}, indices};
  auto img = decode_with(decode::detail::decode_gif, test::encode_gif(3, 10, kGlobal, {frame}));
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  for (uint32_t y = 0; y < 10; ++y) {
    SCOPED_TRACE(y);
    const uint8_t* p = img->row(y) + 4;
    EXPECT_EQ(p[0], y % 2 ? 4 : 1);
    EXPECT_EQ(p[3], 255);
  }
}

TEST(GifDecode, FrameReachingPastTheScreenIsClipped) {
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

TEST(GifDecode, TheScreenSizeCountsAgainstTheLimit) {
  // 65535 x 65535 screen with one pixel of image: 17 GB of canvas.
  test::GifFrame frame{0, 0, 1, 1, false, -1, {}, {0}};
  const std::string bytes = test::encode_gif(65535, 65535, kGlobal, {frame});
  ASSERT_LT(bytes.size(), 100u);
  TempDir dir;
  test::write_bytes(dir.file("screen.gif"), bytes);
  auto img = decode_image(dir.file("screen.gif"));
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(img.error().message,
            "image of 65535 x 65535 pixels needs 17179344900 bytes, more than the decoding limit "
            "of 536870912 bytes");
  EXPECT_EQ(read_image_size(dir.file("screen.gif")), std::make_pair(65535u, 65535u));
}

// Screen 2 x 2 without a global colour table, one image without a local one.
std::string no_color_table() {
  std::string g = "GIF89a";
  test::put_le32(g, 0x00020002);
  g += std::string(3, '\0');
  g += ',';
  test::put_le32(g, 0);
  test::put_le32(g, 0x00020002);
  g += std::string("\0\x02\x00;", 4);
  return g;
}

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
  EXPECT_EQ(bytes_of(*cut), bytes_of(*full));
}

TEST(GifDecode, DamagedFiles) {
  test::GifFrame frame{0, 0, 64, 64, false, -1, {}, noisy_indices(64 * 64)};
  const std::string good = test::encode_gif(64, 64, kGlobal, {frame});
  const size_t image_data = good.find(',') + 10;  // after the image descriptor
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"not gif", "\x89PNG\r\n\x1a\n....", "Data is not in GIF format"},
      {"no image", good.substr(0, 13 + 12) + ";", "the GIF file holds no image"},
      {"cut in the pixels", good.substr(0, good.size() / 2), "Failed to read from given file"},
      {"cut before the image data", good.substr(0, image_data), "invalid GIF image data"},
      {"no colour table", no_color_table(), "the GIF image has no colour table"},
  };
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
