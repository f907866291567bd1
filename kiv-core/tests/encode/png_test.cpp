// PNG: chunks, IHDR by layout, pixels read back with libpng, the compression settings and
// the rows' filters, and the thumbnail encoder that keeps the image's own layout.
#include <gtest/gtest.h>

#include <libdeflate.h>

#include <set>

#include "codec_readers.hpp"
#include "fixtures.hpp"
#include "kiv/encode.hpp"

namespace kiv {
namespace {

using test::Bytes;

// Colours that vary in every channel, alpha included (with fully transparent coloured pixels).
Image noisy(uint32_t w, uint32_t h, PixelLayout layout) {
  // Samples come from a fixed-seed linear congruential step, so every run builds the same image.
  Image image = *Image::create(w, h, layout);
  uint32_t state = 12345;
  const size_t n = size_t{w} * h * channel_count(layout);
  for (size_t i = 0; i < n; ++i) {
    state = state * 1103515245u + 12345u;
    // Keeps the upper 16 bits of the state.
    const uint32_t v = (state >> 16) & 0xffff;
    // The column index times 3, the same for every channel of a pixel.
    const uint32_t smooth = static_cast<uint32_t>((i / channel_count(layout)) % w) * 3;
    switch (bytes_per_sample(layout)) {
      case 1:
        // 8-bit samples are a ramp plus noise in 0..7, so rows compress and the filter choice
        // matters. The & 0xff wraps columns past 85 (85*3 = 255).
        image.samples<uint8_t>()[i] = static_cast<uint8_t>((smooth + (v & 7)) & 0xff);
        break;
      case 2:
        // 16-bit samples are raw noise over the full range.
        image.samples<uint16_t>()[i] = static_cast<uint16_t>(v);
        break;
      default:
        // Float samples are the same noise scaled onto 0..1.
        image.samples<float>()[i] = static_cast<float>(v) / 65535.0f;
        break;
    }
  }
  return image;
}

Bytes encode(const Image& image, PngCompression c) {
  auto r = encode_png(image, c);
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : pipeline_error_message(r.error()));
  return r.ok() ? *r : Bytes{};
}

// Joins the IDAT payloads in file order into one zlib stream and inflates it. raw_size must be the
// exact filtered size, since the output buffer is that big and the inflated count must equal it.
Bytes inflate_idat(const Bytes& file, size_t raw_size) {
  Bytes stream;
  for (auto& c : test::png_chunks(file)) {
    if (c.type == "IDAT") stream.insert(stream.end(), c.data.begin(), c.data.end());
  }
  Bytes raw(raw_size);
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  size_t actual = 0;
  auto res =
      libdeflate_zlib_decompress(d, stream.data(), stream.size(), raw.data(), raw.size(), &actual);
  libdeflate_free_decompressor(d);
  EXPECT_EQ(res, LIBDEFLATE_SUCCESS);
  EXPECT_EQ(actual, raw_size);
  return raw;
}

TEST(PngEncoder, WritesSignatureIhdrIdatIendOnlyWithValidCrcs) {
  const Bytes file = encode(noisy(33, 17, PixelLayout::rgba8), PngCompression::standard);
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8),
            (Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}));
  auto chunks = test::png_chunks(file);
  ASSERT_GE(chunks.size(), 3u);
  EXPECT_EQ(chunks.front().type, "IHDR");
  // Width 33 and height 17 as big-endian 32-bit values, bit depth 8, colour type 6, then
  // compression, filter and interlace method 0.
  EXPECT_EQ(chunks.front().data, (Bytes{0, 0, 0, 33, 0, 0, 0, 17, 8, 6, 0, 0, 0}));
  // Every chunk between the first and the last is IDAT, so no ancillary chunk is written.
  for (size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT");
  EXPECT_EQ(chunks.back().type, "IEND");
  EXPECT_TRUE(chunks.back().data.empty());
  size_t total = 8;
  for (auto& c : chunks) {
    Bytes typed(c.type.begin(), c.type.end());
    typed.insert(typed.end(), c.data.begin(), c.data.end());
    // The CRC covers the chunk type and data, not the length field.
    EXPECT_EQ(c.crc, libdeflate_crc32(0, typed.data(), typed.size())) << c.type;
    // 12 is the 4-byte length, type and CRC fields. With the 8-byte signature, the sum must equal
    // the file's size.
    total += 12 + c.data.size();
  }
  EXPECT_EQ(total, file.size()) << "bytes after IEND";
}

TEST(PngEncoder, PixelsReadBackExactlyAtEveryCompressionSetting) {
  for (PixelLayout layout : {PixelLayout::rgb8, PixelLayout::rgba8}) {
    const Image image = noisy(61, 29, layout);
    for (PngCompression c :
         {PngCompression::fast, PngCompression::standard, PngCompression::best}) {
      SCOPED_TRACE(static_cast<int>(c));
      auto decoded = test::decode_png(encode(image, c));
      ASSERT_TRUE(decoded.ok);
      // Equal sizes are checked first, so the memcmp stays within both buffers.
      ASSERT_EQ(decoded.pixels.size(), image.pixels.size());
      EXPECT_EQ(0, std::memcmp(decoded.pixels.data(), image.pixels.data(), image.pixels.size()));
    }
  }
}

TEST(PngEncoder, ColorTypeFollowsTheLayoutNotTheContent) {
  struct Case {
    PixelLayout layout;
    int color_type;
  };
  // Every layout here comes out as 8-bit colour type 2 (RGB) or 6 (RGBA), chosen only by whether
  // the layout has an alpha channel.
  const Case cases[] = {
      {PixelLayout::l8, 2},      {PixelLayout::la8, 6},    {PixelLayout::rgb8, 2},
      {PixelLayout::rgba8, 6},   {PixelLayout::l16, 2},    {PixelLayout::la16, 6},
      {PixelLayout::rgb16, 2},   {PixelLayout::rgba16, 6}, {PixelLayout::rgb32f, 2},
      {PixelLayout::rgba32f, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    const Image image = noisy(9, 7, c.layout);
    auto decoded = test::decode_png(encode(image, PngCompression::fast));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.bit_depth, 8);
    EXPECT_EQ(decoded.color_type, c.color_type);
    // The reference goes through the same 8-bit conversion the colour type implies, so grey is
    // widened to RGB and 16-bit and float samples are reduced.
    const Image expected = *(c.color_type == 6 ? to_rgba8(image) : to_rgb8(image));
    ASSERT_EQ(decoded.pixels.size(), expected.pixels.size());
    EXPECT_EQ(0,
              std::memcmp(decoded.pixels.data(), expected.pixels.data(), expected.pixels.size()));
  }
  // Opaque RGBA stays RGBA.
  auto opaque =
      test::decode_png(encode(test::solid_rgba(4, 4, {1, 2, 3, 255}), PngCompression::standard));
  EXPECT_EQ(opaque.color_type, 6);
}

TEST(PngEncoder, CompressionSettingsDifferAndLevelsMapToThem) {
  const Image image = noisy(200, 120, PixelLayout::rgb8);
  const Bytes fast = encode(image, PngCompression::fast);
  const Bytes standard = encode(image, PngCompression::standard);
  const Bytes best = encode(image, PngCompression::best);
  EXPECT_NE(fast, standard);
  EXPECT_NE(standard, best);
  // On this noisy image the best setting must not produce a larger file than the fast one.
  EXPECT_LE(best.size(), fast.size());

  struct Case {
    uint8_t level;
    PngCompression expected;
  };
  // Levels 0 to 2 map to fast, 3 to 6 to standard, and 7 up to 255 to best.
  for (Case c : {Case{0, PngCompression::fast}, Case{2, PngCompression::fast},
                 Case{3, PngCompression::standard}, Case{6, PngCompression::standard},
                 Case{7, PngCompression::best}, Case{9, PngCompression::best},
                 Case{255, PngCompression::best}}) {
    EXPECT_EQ(png_compression_for_level(c.level), c.expected) << int{c.level};
  }
}

TEST(PngEncoder, RowFiltersAreChosenPerRow) {
  // Flat rows favour one filter, a horizontal ramp another, noise a third: adaptive filtering
  // must not write one filter type for the whole image.
  Image image = *Image::create(64, 48, PixelLayout::rgb8);
  uint32_t state = 7;
  for (uint32_t y = 0; y < 48; ++y) {
    uint8_t* row = image.row(y);
    for (uint32_t x = 0; x < 64 * 3; ++x) {
      state = state * 1103515245u + 12345u;
      // Rows 0 to 15 are flat, 16 to 31 a horizontal ramp, and 32 to 47 noise.
      if (y < 16)
        row[x] = static_cast<uint8_t>(y * 5);
      else if (y < 32)
        row[x] = static_cast<uint8_t>(x * 2);
      else
        row[x] = static_cast<uint8_t>(state >> 20);
    }
  }
  // Each filtered row is one filter byte and then 64*3 = 192 sample bytes: 193 per row, 9264 for
  // the 48 rows.
  const Bytes raw = inflate_idat(encode(image, PngCompression::standard), 48 * (1 + 64 * 3));
  std::set<int> filters;
  // Collects the filter byte that starts each row.
  for (uint32_t y = 0; y < 48; ++y) filters.insert(raw[y * (1 + 64 * 3)]);
  EXPECT_GE(filters.size(), 2u);
  // PNG defines filter types 0 to 4 only.
  for (int f : filters) EXPECT_LE(f, 4);
}

TEST(PngEncoder, OneRowAndOneColumnImagesRoundTrip) {
  // A single pixel, one column of 50 pixels and one row of 50 pixels.
  for (auto [w, h] : {std::pair{1u, 1u}, std::pair{1u, 50u}, std::pair{50u, 1u}}) {
    const Image image = noisy(w, h, PixelLayout::rgba8);
    auto decoded = test::decode_png(encode(image, PngCompression::best));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.width, w);
    EXPECT_EQ(decoded.height, h);
    EXPECT_EQ(0, std::memcmp(decoded.pixels.data(), image.pixels.data(), image.pixels.size()));
  }
}

TEST(PngEncoder, RefusesAnEmptyImage) {
  Image image;
  // Zero width with a non-zero height must still be refused.
  image.width = 0;
  image.height = 3;
  image.layout = PixelLayout::rgb8;
  auto r = encode_png(image, PngCompression::fast);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()),
            "image decode/encode error: Invalid image size (0 x 3) to encode as PNG: width and "
            "height must be >= 1");
}

TEST(PngOwnLayout, KeepsGreyAlphaAndSixteenBitSamples) {
  struct Case {
    PixelLayout layout;
    int color_type;
    int depth;
  };
  // Colour type 0 is grey, 4 grey with alpha, 2 RGB and 6 RGBA, each written at the layout's own
  // bit depth.
  const Case cases[] = {
      {PixelLayout::l8, 0, 8},     {PixelLayout::la8, 4, 8},     {PixelLayout::rgb8, 2, 8},
      {PixelLayout::rgba8, 6, 8},  {PixelLayout::l16, 0, 16},    {PixelLayout::la16, 4, 16},
      {PixelLayout::rgb16, 2, 16}, {PixelLayout::rgba16, 6, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    const Image image = noisy(13, 5, c.layout);
    auto r = encode_png_own_layout(image);
    ASSERT_TRUE(r.ok());
    auto chunks = test::png_chunks(*r);
    // IEND still closes the file.
    ASSERT_EQ(chunks.back().type, "IEND");
    auto decoded = test::decode_png(*r);
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.color_type, c.color_type);
    EXPECT_EQ(decoded.bit_depth, c.depth);
    ASSERT_EQ(decoded.pixels.size(), image.pixels.size());
    if (c.depth == 16) {
      // The file holds big-endian samples; the image host-order ones.
      const size_t n = image.pixels.size() / 2;
      for (size_t i = 0; i < n; ++i) {
        // The high byte comes first in the file.
        const uint16_t v =
            static_cast<uint16_t>((decoded.pixels[2 * i] << 8) | decoded.pixels[2 * i + 1]);
        ASSERT_EQ(v, image.samples<uint16_t>()[i]) << i;
      }
    } else {
      EXPECT_EQ(0, std::memcmp(decoded.pixels.data(), image.pixels.data(), image.pixels.size()));
    }
  }
}

TEST(PngOwnLayout, RefusesFloatSamples) {
  // Both float layouts are refused with the same message.
  for (PixelLayout layout : {PixelLayout::rgb32f, PixelLayout::rgba32f}) {
    auto r = encode_png_own_layout(noisy(3, 3, layout));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(pipeline_error_message(r.error()),
              "image decode/encode error: PNG cannot hold 32-bit float samples");
  }
}

}  // namespace
}  // namespace kiv
