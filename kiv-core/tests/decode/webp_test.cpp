// WebP decoding: layouts, the animated container and its first frame, limits.
#include <gtest/gtest.h>

#include <string>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "fixtures.hpp"
#include "kiv/decode.hpp"
#include "memory_decode.hpp"

namespace kiv {
namespace {

using test::bytes_of;
using test::decode_with;
using test::TempDir;
using test::webp_anmf;
using test::webp_riff;
using test::webp_vp8x;

// A chunk: its header, payload and padding byte.
std::string chunk(const std::string& tag, const std::string& payload) {
  std::string c = tag;
  // The size field counts the payload without any padding byte, so chunk("ICCP", "x") has size 1
  // and takes 10 bytes in all: 4 for the tag, 4 for the size, 1 for the payload and 1 for the pad.
  test::put_le32(c, static_cast<uint32_t>(payload.size()));
  c += payload;
  // RIFF chunks start on even offsets, so an odd payload is followed by one zero byte that its
  // size doesn't count.
  if (payload.size() % 2 != 0) c += '\0';
  return c;
}

// The image's own chunks of an encoder's file: everything after the RIFF header and VP8X.
std::string image_chunks(const std::string& webp) {
  // The first 12 bytes are the "RIFF" tag, the little-endian file size and the "WEBP" tag.
  std::string body = webp.substr(12);
  // A VP8X chunk is 18 bytes: its tag, its size and a 10-byte payload. A simple file without one
  // keeps everything after the RIFF header.
  return body.compare(0, 4, "VP8X") == 0 ? body.substr(18) : body;
}

// A 6 x 4 animation whose first frame is a lossless 2 x 2 at (0, 0), and the chunks after it.
std::string small_animation(const std::string& after = "") {
  // The six zero bytes of ANIM are a transparent background and an endless loop, as in the test
  // below. The later chunks in after go behind the single frame.
  return webp_riff(webp_vp8x(0x12, 6, 4) + chunk("ANIM", std::string(6, '\0')) +
                   webp_anmf(test::solid_rgba(2, 2, {1, 2, 3, 255}), 0, 0) + after);
}

TEST(WebpDecode, LayoutFollowsTheFilesAlpha) {
  for (PixelLayout layout : {PixelLayout::rgb8, PixelLayout::rgba8}) {
    SCOPED_TRACE(int(layout));
    Image src = test::gradient(17, 9, layout);
    if (layout == PixelLayout::rgba8) {
      // The alpha bytes run 3, 7, 11 and so on, wrapping at 256, so the image isn't all opaque.
      // The encoder then keeps alpha and rgba8 must come back; the next test shows that an opaque
      // source returns rgb8.
      for (size_t i = 3; i < src.pixels.size(); i += 4)
        src.pixels.data()[i] = static_cast<uint8_t>(i);
    }
    auto img = decode_with(decode::detail::decode_webp, test::encode_webp_lossless(src));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, layout);
    // Lossless coding, so the bytes must match exactly and not just closely.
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

TEST(WebpDecode, AnimatedAndDamagedFilesFail) {
  const std::string good = test::encode_webp_lossless(test::gradient(40, 30, PixelLayout::rgb8));
  // Holds the same bytes as the first case; the fourth case cuts its last 4 bytes.
  const std::string animated = webp_riff(webp_vp8x(0x02, 10, 10) + "ANIM" + std::string(10, '\0'));
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"animated without frames",
       webp_riff(webp_vp8x(0x02, 10, 10) + "ANIM" + std::string(10, '\0')),
       "invalid animated WebP file"},
      {"not webp", "GIF89a" + std::string(60, '\0'), "invalid WebP bitstream"},
      {"cut", good.substr(0, good.size() / 2), "the WebP file ends early"},
      {"animated, cut", animated.substr(0, animated.size() - 4), "invalid animated WebP file"},
      {"empty", "", "the WebP file ends early"},
      {"a chunk before the image reaching past the file's end",
       webp_riff(webp_vp8x(0, 40, 30) + "ICCP" + std::string("\xe8\x03\0\0abcd", 8)),
       "invalid WebP bitstream"},
      {"an extended file without an image", webp_riff(webp_vp8x(0, 40, 30) + chunk("ICCP", "x")),
       "the WebP file ends early"},
      {"a canvas other than the image's size", webp_riff(webp_vp8x(0, 41, 30) + image_chunks(good)),
       "invalid WebP bitstream"},
      {"animated, a chunk after the frame reaching past the file's end",
       small_animation("ZZZZ" + std::string("\x10\0\0\0", 4)), "invalid animated WebP file"},
      {"animated, a frame before its ANIM chunk",
       webp_riff(webp_vp8x(0x12, 6, 4) + webp_anmf(test::solid_rgba(2, 2, {1, 2, 3, 255}), 0, 0) +
                 chunk("ANIM", std::string(6, '\0'))),
       "invalid animated WebP file"},
  };
  // A short or empty plain file reports that it ends early. Damage inside an animated container
  // reports an invalid animation instead.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode_with(decode::detail::decode_webp, c.bytes);
    ASSERT_FALSE(img.ok());
    // Every case is an image_codec error and its text is compared exactly, so rewording a decoder
    // message means updating this table.
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(img.error().message, c.text);
  }
}

TEST(WebpDecode, AnimatedFileGivesItsFirstFrameOnTheCanvas) {
  const Image first = test::solid_rgba(4, 2, {10, 20, 30, 255});
  const Image second = test::solid_rgba(6, 4, {200, 0, 0, 255});
  std::string anim = "ANIM";
  // The size 6 is written by hand; it is even, so no padding byte follows.
  test::put_le32(anim, 6);
  anim += std::string(6, '\0');  // transparent background, loop forever
  // The first frame, 4 x 2 at (2, 2), covers exactly columns 2 to 5 and rows 2 and 3 of the 6 x 4
  // canvas. The second frame would cover the whole canvas in red, so red anywhere would mean a
  // later frame was drawn.
  const std::string bytes =
      webp_riff(webp_vp8x(0x12, 6, 4) + anim + webp_anmf(first, 2, 2) + webp_anmf(second, 0, 0));
  auto img = decode_with(decode::detail::decode_webp, bytes);
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  // This is rgba8 although both frames are opaque, since the canvas around the first frame stays
  // transparent.
  EXPECT_EQ(img->layout, PixelLayout::rgba8);
  ASSERT_EQ(img->width, 6u);
  ASSERT_EQ(img->height, 4u);
  auto px = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = img->row(y) + x * 4;
    return std::vector<uint8_t>(p, p + 4);
  };
  // Outside the first frame the canvas keeps the transparent ANIM background.
  EXPECT_EQ(px(0, 0)[3], 0);                                     // canvas outside the frame
  EXPECT_EQ(px(2, 2), (std::vector<uint8_t>{10, 20, 30, 255}));  // the first frame
  // (5, 3) is the last pixel of both the frame and the canvas, so the frame is neither shifted nor
  // cut.
  EXPECT_EQ(px(5, 3), (std::vector<uint8_t>{10, 20, 30, 255}));
}

TEST(WebpDecode, MetadataAroundTheImageLeavesItsPixelsAndItsCount) {
  // Metadata first, larger or smaller than one read of the file, and more chunks after it.
  const Image rgb = test::gradient(37, 21, PixelLayout::rgb8);
  const Image rgba = test::varied_rgba(37, 21);
  const struct {
    const char* name;
    std::string plain;
    bool alpha;
  } files[] = {
      {"lossless", test::encode_webp_lossless(rgb), false},
      {"lossless with alpha", test::encode_webp_lossless(rgba), true},
      {"lossy", test::encode_webp_lossy(rgb, 80), false},
      {"lossy with compressed alpha", test::encode_webp_lossy(rgba, 80, true), true},
      {"lossy with stored alpha", test::encode_webp_lossy(rgba, 80, false), true},
  };
  TempDir dir;
  for (const auto& f : files) {
    // The ICC sizes range from small to well over one read, which moves the image chunks to
    // different offsets.
    for (size_t profile : {100u, 9u * 1024 + 1, 70000u}) {
      SCOPED_TRACE(std::string(f.name) + ", profile of " + std::to_string(profile));
      // The VP8X flags announce the ICC, EXIF and XMP chunks that follow, plus the alpha bit 0x10
      // only for the files with alpha.
      const uint8_t flags = 0x20 | 0x08 | 0x04 | (f.alpha ? 0x10 : 0);
      // The EXIF and ZZZZ payloads have odd lengths, 7 and 33, so padding bytes sit between the
      // chunks. ZZZZ is a chunk the decoder must skip.
      const std::string wrapped =
          webp_riff(webp_vp8x(flags, 37, 21) + chunk("ICCP", std::string(profile, 'i')) +
                    chunk("EXIF", std::string(7, 'e')) + image_chunks(f.plain) +
                    chunk("XMP ", "<x/>") + chunk("ZZZZ", std::string(33, 'z')));
      auto plain = decode_with(decode::detail::decode_webp, f.plain);
      auto img = decode_with(decode::detail::decode_webp, wrapped);
      ASSERT_TRUE(plain.ok()) << pipeline_error_message(plain.error());
      ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
      // Wrapping must not change a single pixel compared with the plain file.
      EXPECT_TRUE(test::same_pixels(*img, *plain));
      test::write_bytes(dir.file("plain.webp"), f.plain);
      test::write_bytes(dir.file("wrapped.webp"), wrapped);
      // read_image_header takes a path, so both files are written out first.
      const auto plain_header = read_image_header(dir.file("plain.webp"));
      const auto header = read_image_header(dir.file("wrapped.webp"));
      ASSERT_TRUE(plain_header && header);
      EXPECT_EQ(header->width, 37u);
      EXPECT_EQ(header->height, 21u);
      // Metadata adds nothing to codec_bytes; the figure depends only on the image itself.
      EXPECT_EQ(header->codec_bytes, plain_header->codec_bytes);
    }
  }
}

TEST(WebpDecode, HeaderCountsWhatTheCodecKeepsBesideTheImage) {
  // The header's figure is the decoder's: the image decodes at exactly its bytes and that
  // figure, and one byte less is refused naming what libwebp keeps.
  const Image rgba = test::varied_rgba(64, 48);
  const struct {
    const char* name;
    std::string bytes;
    const char* what;
  } files[] = {
      {"lossless", test::encode_webp_lossless(test::gradient(64, 48, PixelLayout::rgb8)),
       "the WebP decoder's ARGB copy and prefix-code tables"},
      {"lossless with alpha", test::encode_webp_lossless(rgba),
       "the WebP decoder's ARGB copy and prefix-code tables"},
      {"lossy with compressed alpha", test::encode_webp_lossy(rgba, 80, true),
       "the WebP decoder's alpha plane"},
      {"lossy with stored alpha", test::encode_webp_lossy(rgba, 80, false),
       "the WebP decoder's alpha plane"},
      {"animated", small_animation(),
       "the animation decoder's two canvases and the first frame's decoding buffers"},
  };
  TempDir dir;
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    test::write_bytes(dir.file("a.webp"), f.bytes);
    const auto header = read_image_header(dir.file("a.webp"));
    ASSERT_TRUE(header);
    auto img = decode_with(decode::detail::decode_webp, f.bytes);
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    // With a zero figure the at and below checks would only test the pixel buffer.
    EXPECT_GT(header->codec_bytes, 0u);
    // The limit at which decoding just succeeds is the pixel buffer plus codec_bytes; for example,
    // 64 x 48 rgb8 pixels alone take 9216 bytes.
    const uint64_t needs = img->pixels.size() + header->codec_bytes;
    // The third argument is the decoding limit in bytes.
    auto at = decode_with(decode::detail::decode_webp, f.bytes, needs);
    EXPECT_TRUE(at.ok()) << pipeline_error_message(at.error());
    auto below = decode_with(decode::detail::decode_webp, f.bytes, needs - 1);
    ASSERT_FALSE(below.ok());
    // The message gives the full need and the refused limit, and names what the codec keeps for
    // that kind of file.
    EXPECT_EQ(below.error().message,
              "image of " + std::to_string(img->width) + " x " + std::to_string(img->height) +
                  " pixels needs " + std::to_string(needs) + " bytes with " + f.what +
                  ", more than the decoding limit of " + std::to_string(needs - 1) + " bytes");
  }
}

TEST(WebpDecode, SizeFromHeader) {
  TempDir dir;
  test::write_bytes(dir.file("a.webp"),
                    test::encode_webp_lossless(test::gradient(7, 5, PixelLayout::rgb8)));
  // The size comes from the written file's header and matches the 7 x 5 source.
  EXPECT_EQ(read_image_size(dir.file("a.webp")), std::make_pair(7u, 5u));
}

}  // namespace
}  // namespace kiv
