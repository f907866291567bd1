// GIF palettes and transparency, and TIFF tags and samples, read back with giflib and libtiff.
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <filesystem>

#include "fixtures.hpp"
#include "kiv/encode.hpp"
#include "readback.hpp"

namespace kiv {
namespace {

using test::Bytes;

struct GifInput {
  const Bytes* file;
  size_t pos = 0;
};

int read_gif_memory(GifFileType* gif, GifByteType* out, int n) {
  auto* in = static_cast<GifInput*>(gif->UserData);
  const size_t left = in->file->size() - in->pos;
  const size_t take = std::min<size_t>(left, static_cast<size_t>(n));
  std::memcpy(out, in->file->data() + in->pos, take);
  in->pos += take;
  return static_cast<int>(take);
}

// The first frame as RGBA8 (transparent index as 0,0,0,0) and the palette size.
struct DecodedGif {
  bool ok = false;
  int width = 0, height = 0, colors = 0, transparent = -1;
  Bytes rgba;
};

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
  gcb.TransparentColor = NO_TRANSPARENT_COLOR;
  DGifSavedExtensionToGCB(gif, 0, &gcb);
  out.transparent = gcb.TransparentColor;
  const SavedImage& frame = gif->SavedImages[0];
  ColorMapObject* map = frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
  out.width = gif->SWidth;
  out.height = gif->SHeight;
  out.colors = map->ColorCount;
  for (int i = 0; i < out.width * out.height; ++i) {
    const int idx = frame.RasterBits[i];
    const GifColorType c = map->Colors[idx];
    if (idx == out.transparent) out.rgba.insert(out.rgba.end(), {0, 0, 0, 0});
    else out.rgba.insert(out.rgba.end(), {c.Red, c.Green, c.Blue, 255});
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
  EXPECT_EQ(d.colors, 256);
  const Image expected = *to_rgba8(image);
  EXPECT_EQ(d.rgba, Bytes(expected.pixels.data(), expected.pixels.data() + expected.pixels.size()));
}

TEST(GifEncoder, TransparentPixelsGetTheTransparentIndex) {
  Image image = test::solid_rgba(8, 8, {10, 20, 30, 255});
  for (uint32_t x = 0; x < 8; ++x) {
    image.row(0)[x * 4 + 3] = 0;     // transparent
    image.row(1)[x * 4 + 3] = 127;   // below half: transparent too
    image.row(2)[x * 4 + 3] = 128;   // opaque in a GIF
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
  EXPECT_LT(static_cast<double>(total) / (w * h * 3), 6.0);
  EXPECT_LE(worst, 32);
}

TEST(GifEncoder, RefusesLayoutsOtherThanRgb8AndRgba8) {
  for (PixelLayout layout : {PixelLayout::l8, PixelLayout::la8, PixelLayout::rgb16, PixelLayout::rgba32f}) {
    auto r = encode_gif(test::gradient(2, 2, layout));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(pipeline_error_message(r.error()),
              "image decode/encode error: GIF encoding takes only 8-bit RGB and RGBA images");
  }
}

struct DecodedTiff {
  bool ok = false;
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, format = 0, photometric = 0, extra_count = 0, extra = 0;
  Bytes pixels;
};

DecodedTiff decode_tiff(const Bytes& file) {
  DecodedTiff out;
  test::TempDir dir;
  test::write_bytes(dir.file("t.tif"), std::string(file.begin(), file.end()));
  TIFF* tif = TIFFOpen(dir.file("t.tif").c_str(), "r");
  if (!tif) return out;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &out.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &out.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &out.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &out.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &out.format);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &out.photometric);
  uint16_t* extra = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &out.extra_count, &extra) && out.extra_count) out.extra = extra[0];
  const tmsize_t strip = TIFFStripSize(tif);
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    Bytes buf(static_cast<size_t>(strip));
    const tmsize_t n = TIFFReadEncodedStrip(tif, s, buf.data(), strip);
    if (n < 0) {
      TIFFClose(tif);
      return out;
    }
    out.pixels.insert(out.pixels.end(), buf.begin(), buf.begin() + n);
  }
  TIFFClose(tif);
  out.ok = true;
  return out;
}

TEST(TiffEncoder, WritesEachLayoutInItsOwnDepthWithUnassociatedAlpha) {
  struct Case {
    PixelLayout layout;
    uint16_t bits, samples, format, photometric;
  };
  const Case cases[] = {
      {PixelLayout::l8, 8, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
      {PixelLayout::rgb8, 8, 3, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
      {PixelLayout::rgba8, 8, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
      {PixelLayout::l16, 16, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
      {PixelLayout::rgb16, 16, 3, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
      {PixelLayout::rgba16, 16, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
      {PixelLayout::rgb32f, 32, 3, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB},
      {PixelLayout::rgba32f, 32, 4, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.layout));
    // Tall enough for several strips of the wider layouts.
    const Image image = test::gradient(700, 120, c.layout);
    const Image before = image;
    auto r = encode_tiff(image);
    ASSERT_TRUE(r.ok()) << pipeline_error_message(r.error());
    EXPECT_EQ(0, std::memcmp(image.pixels.data(), before.pixels.data(), image.pixels.size()))
        << "the encoder changed the caller's image";
    auto d = decode_tiff(*r);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.width, 700u);
    EXPECT_EQ(d.height, 120u);
    EXPECT_EQ(d.bits, c.bits);
    EXPECT_EQ(d.samples, c.samples);
    EXPECT_EQ(d.format, c.format);
    EXPECT_EQ(d.photometric, c.photometric);
    EXPECT_EQ(d.extra_count, c.samples == 4 ? 1 : 0);
    if (c.samples == 4) {
      EXPECT_EQ(d.extra, EXTRASAMPLE_UNASSALPHA);
    }
    ASSERT_EQ(d.pixels.size(), image.pixels.size());
    EXPECT_EQ(0, std::memcmp(d.pixels.data(), image.pixels.data(), image.pixels.size()));
  }
}

TEST(TiffEncoder, RefusesGreyWithAlpha) {
  for (PixelLayout layout : {PixelLayout::la8, PixelLayout::la16}) {
    auto r = encode_tiff(test::gradient(2, 2, layout));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(pipeline_error_message(r.error()),
              "image decode/encode error: TIFF encoding does not take grey images with alpha");
  }
}

TEST(SaveImageByExtension, TiffGifBmpAndWebpFilesCarryTheirSignatures) {
  test::TempDir dir;
  const Image image = test::gradient(6, 5, PixelLayout::rgba8);
  struct Case {
    const char* name;
    std::string head;
  };
  for (const Case& c : {Case{"photo.Tif", std::string("II*\0", 4)}, Case{"a.gif", "GIF89a"},
                        Case{"a.bmp", "BM"}, Case{"a.webp", "RIFF"}}) {
    ASSERT_TRUE(save_image(image, dir.file(c.name), SaveOptions{}).ok()) << c.name;
    EXPECT_EQ(test::read_bytes(dir.file(c.name)).substr(0, c.head.size()), c.head) << c.name;
  }
  // A GIF save of a layout the GIF encoder refuses leaves no file.
  auto r = save_image(test::gradient(2, 2, PixelLayout::l16), dir.file("grey.gif"), SaveOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::image_codec);
  EXPECT_FALSE(std::filesystem::exists(dir.file("grey.gif")));
}

}  // namespace
}  // namespace kiv
