// JPEG decoding: layouts, CMYK, damaged files, the decode limit and header sizes.
#include <gtest/gtest.h>

#include <cstdlib>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

using test::TempDir;

int max_difference(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(int{a.pixels.data()[i]} - int{b.pixels.data()[i]}));
  }
  return worst;
}

TEST(JpegDecode, ColorAndGreyKeepTheirLayouts) {
  TempDir dir;
  const Image rgb = test::block_image(3, 2);
  const Image grey = test::gradient(24, 16, PixelLayout::l8);
  test::write_bytes(dir.file("rgb.jpg"), test::encode_jpeg(rgb));
  test::write_bytes(dir.file("grey.jpg"), test::encode_jpeg(grey));

  auto a = decode_image(dir.file("rgb.jpg"));
  ASSERT_TRUE(a.ok()) << pipeline_error_message(a.error());
  EXPECT_EQ(a->layout, PixelLayout::rgb8);
  EXPECT_EQ(a->width, 24u);
  EXPECT_EQ(a->height, 16u);
  EXPECT_LE(max_difference(*a, rgb), 3);

  auto g = decode_image(dir.file("grey.jpg"));
  ASSERT_TRUE(g.ok()) << pipeline_error_message(g.error());
  EXPECT_EQ(g->layout, PixelLayout::l8);
  EXPECT_LE(max_difference(*g, grey), 3);
}

TEST(JpegDecode, AdobeCmykBecomesRgb) {
  // Adobe writers store CMYK inverted: 255 means no ink. Cyan ink only gives (0, 255, 255).
  std::vector<uint8_t> cmyk(16 * 8 * 4);
  for (size_t i = 0; i < cmyk.size(); i += 4) {
    cmyk[i] = 0;        // full cyan
    cmyk[i + 1] = 255;  // no magenta
    cmyk[i + 2] = 255;  // no yellow
    cmyk[i + 3] = 255;  // no black
  }
  const std::string bytes = test::encode_jpeg(cmyk.data(), 16, 8, 4, 100, true);
  ASSERT_NE(bytes.find("Adobe"), std::string::npos);
  TempDir dir;
  test::write_bytes(dir.file("cmyk.jpg"), bytes);
  auto img = decode_image(dir.file("cmyk.jpg"));
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->layout, PixelLayout::rgb8);
  const uint8_t* p = img->row(3) + 5 * 3;
  EXPECT_LE(p[0], 2);
  EXPECT_GE(p[1], 253);
  EXPECT_GE(p[2], 253);
}

TEST(JpegDecode, ExtensionCaseIsIgnored) {
  TempDir dir;
  const std::string bytes = test::encode_jpeg(test::block_image(1, 1));
  for (const char* name : {"photo.JPG", "photo.Jpeg", "photo.jpe", "photo.jfif"}) {
    SCOPED_TRACE(name);
    test::write_bytes(dir.file(name), bytes);
    auto img = decode_image(dir.file(name));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->width, 8u);
  }
}

TEST(JpegDecode, DamagedFilesFailWithTheLibraryText) {
  TempDir dir;
  const std::string good = test::encode_jpeg(test::block_image(2, 2));
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"empty.jpg", "", "image decode/encode error: the JPEG file is empty"},
      {"png.jpg", "\x89PNG\r\n\x1a\n",
       "image decode/encode error: Not a JPEG file: starts with 0x89 0x50"},
      // Cut inside the tables: what libjpeg then trips over is the end marker made up for it.
      {"cut.jpg", good.substr(0, 40), "image decode/encode error: the JPEG file ends early"},
      {"one byte.jpg", "\xff", "image decode/encode error: the JPEG file ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_bytes(dir.file(c.name), c.bytes);
    auto img = decode_image(dir.file(c.name));
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(pipeline_error_message(img.error()), c.text);
  }
}

TEST(JpegDecode, TruncatedFilesFailButAMissingEndMarkerAlone) {
  // libjpeg would fill the rows after the cut with grey (one scan) or leave the image blurred
  // (progressive). A file that lacks only its end marker has every pixel and decodes as whole.
  const Image src = test::gradient(64, 64, PixelLayout::rgb8);
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const std::string good = test::encode_jpeg(src, 90, progressive);
    decode::detail::MemoryReader whole_reader(good.data(), good.size());
    auto whole = decode::detail::decode_jpeg(whole_reader, kDecodeLimitBytes);
    ASSERT_TRUE(whole.ok()) << pipeline_error_message(whole.error());

    const std::string no_end = good.substr(0, good.size() - 2);
    decode::detail::MemoryReader no_end_reader(no_end.data(), no_end.size());
    auto decoded = decode::detail::decode_jpeg(no_end_reader, kDecodeLimitBytes);
    ASSERT_TRUE(decoded.ok()) << pipeline_error_message(decoded.error());
    EXPECT_EQ(max_difference(*decoded, *whole), 0);

    for (const int percent : {10, 60, 98}) {
      SCOPED_TRACE(percent);
      const std::string cut = good.substr(0, good.size() * percent / 100);
      decode::detail::MemoryReader reader(cut.data(), cut.size());
      auto img = decode::detail::decode_jpeg(reader, kDecodeLimitBytes);
      ASSERT_FALSE(img.ok());
      EXPECT_EQ(pipeline_error_message(img.error()),
                "image decode/encode error: the JPEG file ends early");
    }
  }
}

TEST(JpegDecode, SizeFromHeader) {
  TempDir dir;
  test::write_bytes(dir.file("a.jpeg"), test::encode_jpeg(test::block_image(5, 3)));
  test::write_bytes(dir.file("bad.jpg"), "not a jpeg at all");
  EXPECT_EQ(read_image_size(dir.file("a.jpeg")), std::make_pair(40u, 24u));
  EXPECT_EQ(read_image_size(dir.file("bad.jpg")), std::nullopt);
}

}  // namespace
}  // namespace kiv
