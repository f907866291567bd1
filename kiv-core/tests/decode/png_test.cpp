// PNG decoding: every colour type and bit depth to its layout, 16-bit byte order, interlacing,
// animated PNGs, damaged files and the decode limit.
#include <gtest/gtest.h>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

using test::bytes_of;
using test::TempDir;

// Decodes at the default decoding limit, straight from memory, with no file name involved.
PResult<Image> decode_png_bytes(const std::string& bytes) {
  decode::detail::MemoryReader reader(bytes.data(), bytes.size());
  return decode::detail::decode_png(reader, kDecodeLimitBytes);
}

TEST(PngDecode, IntegerLayoutsRoundTripExactly) {
  for (PixelLayout layout :
       {PixelLayout::l8, PixelLayout::la8, PixelLayout::rgb8, PixelLayout::rgba8, PixelLayout::l16,
        PixelLayout::la16, PixelLayout::rgb16, PixelLayout::rgba16}) {
    for (bool interlace : {false, true}) {
      SCOPED_TRACE(testing::Message() << "layout " << int(layout) << " interlace " << interlace);
      // 13 x 11 is not a multiple of 8, so the Adam7 passes of the interlaced files are uneven.
      // Byte equality shows that no layout is widened or narrowed on the way.
      const Image src = test::gradient(13, 11, layout);
      auto img = decode_png_bytes(test::encode_png(src, interlace));
      ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
      EXPECT_EQ(img->layout, layout);
      EXPECT_EQ(img->width, 13u);
      EXPECT_EQ(img->height, 11u);
      EXPECT_EQ(bytes_of(*img), bytes_of(src));
    }
  }
}

TEST(PngDecode, SixteenBitSamplesAreInHostOrder) {
  test::PngSpec spec{2, 1, PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, {}};
  // PNG stores 16-bit samples big-endian. The samples must come back as 0x1234 and 0xff00 on any
  // host, so the bytes are swapped where the host order differs.
  auto img = decode_png_bytes(test::encode_png(spec, {std::string("\x12\x34\xff\x00", 4)}));
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  ASSERT_EQ(img->layout, PixelLayout::l16);
  EXPECT_EQ(img->samples<uint16_t>()[0], 0x1234);
  EXPECT_EQ(img->samples<uint16_t>()[1], 0xff00);
}

TEST(PngDecode, PalettesAndLowBitDepths) {
  const std::vector<png_color> palette = {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}, {9, 9, 9}};
  struct Case {
    const char* name;
    test::PngSpec spec;
    std::string row;  // 4 pixels
    PixelLayout layout;
    std::vector<uint8_t> expected;
  } cases[] = {
      {"palette 8-bit",
       {4, 1, PNG_COLOR_TYPE_PALETTE, 8, false, palette, {}, {}},
       std::string("\x00\x01\x02\x03", 4),
       PixelLayout::rgb8,
       {10, 20, 30, 200, 100, 50, 0, 255, 0, 9, 9, 9}},
      {"palette 2-bit",
       {4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, palette, {}, {}},
       std::string("\x1b", 1),
       PixelLayout::rgb8,  // 00 01 10 11
       {10, 20, 30, 200, 100, 50, 0, 255, 0, 9, 9, 9}},
      {"palette with tRNS",
       {4, 1, PNG_COLOR_TYPE_PALETTE, 8, false, palette, {0, 128}, {}},
       std::string("\x00\x01\x02\x03", 4),
       PixelLayout::rgba8,
       {10, 20, 30, 0, 200, 100, 50, 128, 0, 255, 0, 255, 9, 9, 9, 255}},
      {"grey 1-bit",
       {4, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {}},
       std::string("\xa0", 1),
       PixelLayout::l8,
       {255, 0, 255, 0}},
      {"grey 4-bit",
       {4, 1, PNG_COLOR_TYPE_GRAY, 4, false, {}, {}, {}},
       std::string("\x0f\x81", 2),
       PixelLayout::l8,
       {0, 255, 136, 17}},
      {"grey with tRNS",
       {4, 1, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, png_color_16{0, 0, 0, 0, 7}},
       std::string("\x07\x08\x07\x00", 4),
       PixelLayout::la8,
       {7, 0, 8, 255, 7, 0, 0, 255}},
      {"RGB with tRNS",
       {1, 1, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, png_color_16{0, 1, 2, 3, 0}},
       std::string("\x01\x02\x03", 3),
       PixelLayout::rgba8,
       {1, 2, 3, 0}},
  };
  // The 1-bit grey row 0xa0 is the bits 1010, scaled to 255, 0, 255, 0. The 4-bit nibbles 0, 15,
  // 8, 1 are each scaled by 17. A tRNS shorter than the palette leaves the remaining entries
  // opaque. A grey or RGB tRNS makes only the matching colour transparent; png_color_16 holds
  // index, red, green, blue, grey.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode_png_bytes(test::encode_png(c.spec, {c.row}));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->layout, c.layout);
    EXPECT_EQ(std::vector<uint8_t>(img->pixels.data(), img->pixels.data() + img->pixels.size()),
              c.expected);
  }
}

TEST(PngDecode, AnimatedPngGivesItsDefaultImage) {
  const Image src = test::gradient(5, 4, PixelLayout::rgba8);
  std::string actl;
  // acTL announces 2 frames looping forever. fcTL gives frame 0 as 5 x 4 at (0, 0), with a delay
  // of 1/1 and no dispose or blend. Placed before IDAT, it makes the IDAT image the first frame.
  test::put_be32(actl, 2);  // frames
  test::put_be32(actl, 0);  // plays
  std::string fctl;
  test::put_be32(fctl, 0);
  test::put_be32(fctl, 5);
  test::put_be32(fctl, 4);
  fctl += std::string(8, '\0') + std::string("\0\1\0\1\0\0", 6);
  std::string png =
      test::png_insert_chunk(test::encode_png(src), test::png_chunk("acTL", actl), "IDAT");
  png = test::png_insert_chunk(png, test::png_chunk("fcTL", fctl), "IDAT");
  // The fdAT after IDAT holds junk. The decode succeeds with the IDAT pixels, so the extra frames
  // are never decoded.
  std::string fdat;
  test::put_be32(fdat, 1);
  fdat += "garbage frame data";
  png = test::png_insert_chunk(png, test::png_chunk("fdAT", fdat), "IEND");
  auto img = decode_png_bytes(png);
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(bytes_of(*img), bytes_of(src));
}

TEST(PngDecode, DamagedFiles) {
  const std::string good = test::encode_png(test::gradient(32, 32, PixelLayout::rgb8));
  std::string bad_crc = good;
  // The 8-byte signature, IHDR's length and type (4 bytes each) and its 13 data bytes end at byte
  // 29, which is the first byte of IHDR's CRC.
  bad_crc[29] ^= 1;  // inside IHDR's CRC
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"jpeg data", test::encode_jpeg(test::block_image(1, 1)), "Not a PNG file"},
      {"cut in the image data", good.substr(0, good.size() - 30),
       "Read Error: the file ends early"},
      {"IHDR CRC", bad_crc, "IHDR: CRC error"},
      {"empty", "", "Read Error: the file ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto img = decode_png_bytes(c.bytes);
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(img.error().message, c.text);
  }
}

TEST(PngDecode, AncillaryChunksAreSkippedButTransparencyIsNot) {
  // Text, profile, palette-suggestion and calibration chunks carry nothing the pixels need.
  const test::PngSpec spec{2,        1, PNG_COLOR_TYPE_PALETTE, 8, false, {{1, 2, 3}, {4, 5, 6}},
                           {0, 255}, {}};
  // The tRNS gives palette entry 0 alpha 0 and entry 1 alpha 255, so the result must be RGBA. Each
  // inserted chunk is 300 bytes of 'x', not well-formed for its type, yet the decode still
  // succeeds.
  std::string bytes = test::encode_png(spec, {std::string("\x00\x01", 2)});
  for (const char* type :
       {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "pCAL", "sCAL", "eXIf", "gAMA"}) {
    bytes = test::png_insert_chunk(bytes, test::png_chunk(type, std::string(300, 'x')), "IDAT");
  }
  auto img = decode_png_bytes(bytes);
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->layout, PixelLayout::rgba8);
  EXPECT_EQ(bytes_of(*img), std::string("\x01\x02\x03\x00\x04\x05\x06\xff", 8));
}

TEST(PngDecode, WideImagesHaveNoSeparateWidthLimit) {
  // 1,200,000 x 1 is beyond libpng's default width limit but far below the byte limit.
  const Image src = test::gradient(1200000, 1, PixelLayout::l8);
  auto img = decode_png_bytes(test::encode_png(src));
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->width, 1200000u);
}

TEST(PngDecode, FileNamedPngHoldingJpegFailsWithThePngError) {
  TempDir dir;
  test::write_bytes(dir.file("photo.png"), test::encode_jpeg(test::block_image(1, 1)));
  // The .png extension picks the PNG decoder. Its signature check fails, and its message comes
  // back behind the pipeline's codec prefix.
  auto img = decode_image(dir.file("photo.png"));
  ASSERT_FALSE(img.ok());
  EXPECT_EQ(pipeline_error_message(img.error()), "image decode/encode error: Not a PNG file");
}

}  // namespace
}  // namespace kiv
