// TIFF tags and samples, read back with libtiff.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

#include "codec_readers.hpp"
#include "fixtures.hpp"
#include "kiv/encode.hpp"

namespace kiv {
namespace {

using test::Bytes;

// Holds what libtiff reports for one file. ok stays false unless the file opens and every strip
// decodes, extra keeps only the type of the first extra sample, and pixels is the decoded strips
// joined in strip order.
struct DecodedTiff {
  bool ok = false;
  uint32_t width = 0, height = 0;
  uint16_t bits = 0, samples = 0, format = 0, photometric = 0, extra_count = 0, extra = 0;
  Bytes pixels;
};

// Writes the bytes to a temporary file because TIFFOpen takes a path. The Defaulted getters fill
// in libtiff's defaults when bits, samples or sample format are absent, while width, height and
// photometric stay 0 if their tags are missing.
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
  // libtiff hands back a count plus a pointer it owns, so the first entry is copied into the
  // struct before TIFFClose; with a count of 0, extra stays 0.
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &out.extra_count, &extra) && out.extra_count)
    out.extra = extra[0];
  // TIFFStripSize gives the size of a full strip, so each buffer is that large, but only the n
  // bytes actually read are appended, since the last strip can be shorter.
  const tmsize_t strip = TIFFStripSize(tif);
  for (tstrip_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
    Bytes buf(static_cast<size_t>(strip));
    const tmsize_t n = TIFFReadEncodedStrip(tif, s, buf.data(), strip);
    // A failed strip read returns with ok still false, so the caller's ASSERT stops the case.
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
    // A copy taken before encoding, so the memcmp below can show that encode_tiff left its input
    // untouched.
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
    // Only the four-sample layouts should carry an extra sample, and it must be unassociated
    // alpha.
    EXPECT_EQ(d.extra_count, c.samples == 4 ? 1 : 0);
    if (c.samples == 4) {
      EXPECT_EQ(d.extra, EXTRASAMPLE_UNASSALPHA);
    }
    // The check is bytewise on the raw strips, so it passes only if every depth, including 16-bit
    // and float samples, comes back exactly as the image's own buffer.
    ASSERT_EQ(d.pixels.size(), image.pixels.size());
    EXPECT_EQ(0, std::memcmp(d.pixels.data(), image.pixels.data(), image.pixels.size()));
  }
}

TEST(TiffEncoder, RefusesGreyWithAlpha) {
  // Both grey-with-alpha layouts must fail with this exact message instead of being converted.
  for (PixelLayout layout : {PixelLayout::la8, PixelLayout::la16}) {
    auto r = encode_tiff(test::gradient(2, 2, layout));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(pipeline_error_message(r.error()),
              "image decode/encode error: TIFF encoding does not take grey images with alpha");
  }
}

}  // namespace
}  // namespace kiv
