// GIF palettes and transparency, read back with giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>

#include "codec_readers.hpp"
#include "fixtures.hpp"
#include "kiv/encode.hpp"

namespace kiv {
namespace {

using test::Bytes;

// Reading state for giflib's input callback: the encoded file and how many of its bytes have been
// handed out so far.
struct GifInput {
  const Bytes* file;
  size_t pos = 0;
};

// Input callback given to DGifOpen. It copies up to n bytes from the current position into out,
// advances the position and returns the count, which is less than n near the end and zero once the
// file is used up.
int read_gif_memory(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  // pos never passes size(), because each call advances it by at most what is left, so this
  // subtraction cannot wrap.
  const size_t left = in->file->size() - in->pos;
  const size_t take = std::min<size_t>(left, static_cast<size_t>(n));
  std::memcpy(out, in->file->data() + in->pos, take);
  in->pos += take;
  return static_cast<int>(take);
}

// The first frame as RGBA8 (transparent index as 0,0,0,0) and the palette size.
struct DecodedGif {
  // Stays false on every early return, so a caller checks ok before reading any other field.
  bool ok = false;
  // transparent holds the palette index marked transparent, or NO_TRANSPARENT_COLOR when the file
  // marks none.
  int width = 0, height = 0, colors = 0, transparent = -1;
  Bytes rgba;
};

// Reads the whole file through giflib. A file holding anything other than exactly one frame counts
// as a failure, so the tests also check that the encoder writes a single image.
DecodedGif decode_gif(const Bytes& file) {
  DecodedGif out;
  GifInput in{&file};
  int error = 0;
  GifFileType* gif = DGifOpen(&in, read_gif_memory, &error);
  if (!gif) return out;
  if (DGifSlurp(gif) != GIF_OK || gif->ImageCount != 1) {
    DGifCloseFile(gif, &error);
    return out;
  }
  GraphicsControlBlock gcb{};
  // Set before the call, so the field reads NO_TRANSPARENT_COLOR unless the call fills it in from
  // the frame's extension.
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &gcb);
  out.transparent = gcb.TransparentColor;
  const SavedImage& frame = gif->SavedImages[0];
  // A frame's own palette takes precedence over the global one.
  ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.colors = map->ColorCount;
  // Walks the logical screen's size, taking it that the single frame covers the whole screen.
  for (int i = 0; i < out.width * out.height; ++i) {
    const int idx = frame.RasterBits[i];
    const GifColorType c = map->Colors[idx];
    // A transparent index gives 0,0,0,0 whatever colour the palette stores at that index.
    if (idx == out.transparent)
      out.rgba.insert(out.rgba.end(), {0, 0, 0, 0});
    else
      out.rgba.insert(out.rgba.end(), {c.Red, c.Green, c.Blue, 255});
  }
  DGifCloseFile(gif, &error);
  out.ok = true;
  return out;
}

TEST(GifEncoder, FewColorsAreKeptExactly) {
  Image image = *Image::create(20, 10, PixelLayout::rgb8);
  for (uint32_t y = 0; y < 10; ++y) {
    for (uint32_t x = 0; x < 20; ++x) {
      uint8_t* p = image.row(y) + x * 3;
      // Red takes 20 values (0 to 228) and green takes 10 (0 to 225), so no two pixels share a
      // colour and all 200 fit one palette without reduction.
      p[0] = static_cast<uint8_t>(x * 12);  // 20 x 10 = 200 distinct colours
      p[1] = static_cast<uint8_t>(y * 25);
      p[2] = 77;
    }
  }
  auto r = encode_gif(image);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(std::string(r->begin(), r->begin() + 6), "GIF89a");
  auto d = decode_gif(*r);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.transparent, NO_TRANSPARENT_COLOR);
  // GIF colour tables hold a power of two of entries, so 200 colours round up to a 256-entry
  // table.
  EXPECT_EQ(d.colors, 256);
  const Image expected = *to_rgba8(image);
  // Equality with to_rgba8 of the source, byte for byte, shows that no colour moved.
  EXPECT_EQ(d.rgba, Bytes(expected.pixels.data(), expected.pixels.data() + expected.pixels.size()));
}

TEST(GifEncoder, TransparentPixelsGetTheTransparentIndex) {
  Image image = test::solid_rgba(8, 8, {10, 20, 30, 255});
  for (uint32_t x = 0; x < 8; ++x) {
    image.row(0)[x * 4 + 3] = 0;    // transparent
    image.row(1)[x * 4 + 3] = 127;  // below half: transparent too
    image.row(2)[x * 4 + 3] = 128;  // opaque in a GIF
  }
  image.row(0)[0] = 250;  // a colour under a transparent pixel does not take a palette entry
  auto r = encode_gif(image);
  ASSERT_TRUE(r.ok());
  auto d = decode_gif(*r);
  ASSERT_TRUE(d.ok);
  ASSERT_NE(d.transparent, NO_TRANSPARENT_COLOR);
  EXPECT_EQ(d.colors, 2);  // one colour and the transparent entry
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 8; ++x) {
      const uint8_t* p = d.rgba.data() + (y * 8 + x) * 4;
      const Bytes got(p, p + 4);
      // Rows 0 and 1 (alpha 0 and 127) come back transparent, and row 2 (alpha 128) and below come
      // back opaque, so the cut lies between 127 and 128.
      EXPECT_EQ(got, y < 2 ? (Bytes{0, 0, 0, 0}) : (Bytes{10, 20, 30, 255})) << x << "," << y;
    }
  }
}

TEST(GifEncoder, ManyColorsAreReducedToOneCloseFittingPalette) {
  const uint32_t w = 96, h = 64;
  Image image = *Image::create(w, h, PixelLayout::rgba8);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = image.row(y) + x * 4;
      p[0] = static_cast<uint8_t>(x * 255 / (w - 1));
      p[1] = static_cast<uint8_t>(y * 255 / (h - 1));
      p[2] = static_cast<uint8_t>((x + y) * 255 / (w + h - 2));
      // The first four columns are fully transparent, so the palette needs a transparent entry on
      // top of the reduced colours.
      p[3] = x < 4 ? 0 : 255;
    }
  }
  auto r = encode_gif(image);
  ASSERT_TRUE(r.ok());
  auto d = decode_gif(*r);
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.colors, 256);
  ASSERT_NE(d.transparent, NO_TRANSPARENT_COLOR);
  long total = 0;
  int worst = 0;
  for (size_t i = 0; i < size_t{w} * h; ++i) {
    // Source alpha here is only 0 or 255, so every other pixel must come back fully opaque.
    if (image.pixels.data()[i * 4 + 3] == 0) {
      EXPECT_EQ(d.rgba[i * 4 + 3], 0);
      continue;
    }
    ASSERT_EQ(d.rgba[i * 4 + 3], 255);
    for (int c = 0; c < 3; ++c) {
      const int diff = std::abs(int{d.rgba[i * 4 + c]} - int{image.pixels.data()[i * 4 + c]});
      total += diff;
      worst = std::max(worst, diff);
    }
  }
  // The mean error per channel must stay under 6 levels, and no channel may be off by more than
  // 32.
  EXPECT_LT(static_cast<double>(total) / (w * h * 3), 6.0);
  EXPECT_LE(worst, 32);
}

TEST(GifEncoder, RefusesLayoutsOtherThanRgb8AndRgba8) {
  for (PixelLayout layout :
       {PixelLayout::l8, PixelLayout::la8, PixelLayout::rgb16, PixelLayout::rgba32f}) {
    auto r = encode_gif(test::gradient(2, 2, layout));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(pipeline_error_message(r.error()),
              "image decode/encode error: GIF encoding takes only 8-bit RGB and RGBA images");
  }
}

}  // namespace
}  // namespace kiv
