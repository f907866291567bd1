// Damaged and hostile files, each in this folder and named after the fault it once caused: every
// one fails with its text, or decodes as a user would expect, without asking for memory out of
// proportion to the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "allocation_probe.hpp"
#include "codec_writers.hpp"
#include "fixtures.hpp"
#include "kiv/decode.hpp"
#include "kiv/error.hpp"

namespace kiv {
namespace {

std::string regress_file(const std::string& name) {
  const char* dir = std::getenv("KIV_TEST_DATA");
  return std::string(dir != nullptr ? dir : ".") + "/" + name;
}

// Far above what any of these files may legitimately need, far below what the faults asked for.
constexpr size_t kMostBytes = size_t{64} << 20;

constexpr const char* kEndsEarly = "image decode/encode error: the JPEG file ends early";
constexpr const char* kStopsAtMarker =
    "image decode/encode error: the JPEG image data stops at a marker before the image is complete";
constexpr const char* kScansMissing =
    "image decode/encode error: the JPEG file ends before every scan of its image has come";
constexpr const char* kPngEndsEarly = "image decode/encode error: Read Error: the file ends early";

TEST(DecodeRegress, DamagedFilesFailWithTheirText) {
  struct Case {
    const char* file;
    const char* text;
  } cases[] = {
      // Missing rows came out grey, missing scans blurred, and the file counted as converted.
      {"jpeg-cut-mid-scan-baseline.jpg", kEndsEarly},
      {"jpeg-cut-mid-scan-progressive.jpg", kEndsEarly},
      {"jpeg-cut-between-scans.jpg", kEndsEarly},
      {"jpeg-empty.jpg", "image decode/encode error: the JPEG file is empty"},
      // Arithmetic-coded data may run into a marker legitimately, and libjpeg decoded what was
      // cut off as zeros without a word: half the picture grey, or a few blocks at the end. Data
      // that lacks only its end marker is no different.
      {"jpeg-arithmetic-cut-at-half.jpg", kEndsEarly},
      {"jpeg-arithmetic-cut-in-last-bytes.jpg", kEndsEarly},
      {"jpeg-arithmetic-progressive-cut-at-90-percent.jpg", kEndsEarly},
      {"jpeg-arithmetic-no-end-marker.jpg", kEndsEarly},
      // The data stops at a real end marker: libjpeg warned, filled the rest with grey, and the
      // file counted as converted.
      {"jpeg-scan-stops-at-end-marker-baseline.jpg", kStopsAtMarker},
      {"jpeg-scan-stops-at-end-marker-progressive.jpg", kStopsAtMarker},
      {"jpeg-header-then-end-marker.jpg", kStopsAtMarker},
      {"jpeg-bad-huffman-code.jpg",
       "image decode/encode error: the JPEG image data is damaged: a Huffman code that its "
       "table does not hold"},
      {"jpeg-restart-marker-missing.jpg",
       "image decode/encode error: the JPEG image data is damaged: a restart marker is missing"},
      // Two scans of ten and an end marker: a blurred picture.
      {"jpeg-progressive-2-of-10-scans-then-end-marker.jpg", kScansMissing},
      // The coefficient arrays libjpeg keeps for a progressive file (2 bytes a pixel and
      // component) were counted nowhere: 1.5 GB for a file of a hundred bytes.
      {"jpeg-progressive-23000x23000-grey-dc-scan-only.jpg",
       "image decode/encode error: image of 23000 x 23000 pixels needs 1587000000 bytes with "
       "the JPEG decoder's coefficients of the whole image, more than the decoding limit of "
       "536870912 bytes"},
      {"jpeg-progressive-13000x13000-colour-dc-scan-only.jpg",
       "image decode/encode error: image of 13000 x 13000 pixels needs 1521000000 bytes with "
       "the JPEG decoder's coefficients of the whole image, more than the decoding limit of "
       "536870912 bytes"},
      // The image and the arrays fit the limit, libjpeg's own buffers beside them did not; it
      // was allowed twice the limit and more, allocated past it, and read the file to its end.
      {"jpeg-progressive-13376x13376-grey-dc-scan-only.jpg",
       "image decode/encode error: image of 13376 x 13376 pixels needs more than the decoding "
       "limit of 536870912 bytes with the JPEG decoder's own buffers"},
      // libjpeg named the process by its marker: "SOF type 0xc3".
      {"jpeg-lossless.jpg", "image decode/encode error: lossless JPEG is not supported"},
      // Each scan is one more pass over every block: 100 passes over a 16 x 16 image here, and
      // minutes for a photo-sized one.
      {"jpeg-repeated-full-precision-scans.jpg",
       "image decode/encode error: the JPEG file has too many scans for its image size"},
      {"jpeg-repeated-refinement-scans.jpg",
       "image decode/encode error: the progressive JPEG file has an invalid scan progression"},
      // libpng allocated and zero-filled two 4 GB row buffers before the limit was checked.
      {"png-header-width-500000000.png",
       "image decode/encode error: image of 500000000 x 1 pixels needs 4000000000 bytes, more "
       "than the decoding limit of 536870912 bytes"},
      // libpng allocated and zero-filled the 2 GB each of these chunks declares.
      {"png-iTXt-chunk-declares-2gb.png", kPngEndsEarly},
      {"png-tEXt-chunk-declares-2gb.png", kPngEndsEarly},
      {"png-zTXt-chunk-declares-2gb.png", kPngEndsEarly},
      {"png-pCAL-chunk-declares-2gb.png", kPngEndsEarly},
      {"png-sCAL-chunk-declares-2gb.png", kPngEndsEarly},
      {"png-sPLT-chunk-declares-2gb.png", kPngEndsEarly},
      // The RGBA reader went on past the missing strips, and the picture came out with its
      // lower rows repeated or flat.
      {"tiff-palette-cut-short.tif",
       "image decode/encode error: TIFFReadEncodedStrip: Read error at scanline 0; got 153 "
       "bytes, expected 256"},
      {"tiff-cmyk-deflate-cut-short.tif",
       "image decode/encode error: TIFFFillStrip: Read error at scanline 32; got 464 bytes, "
       "expected 746"},
      // The second strip's byte count holds 60 % of its JPEG data: libjpeg filled the rows it
      // never reached and only warned, and the file counted as converted. Once through the RGBA
      // reader (YCbCr), once through the strip reader (RGB).
      {"tiff-jpeg-ycbcr-strip-ends-early.tif",
       "image decode/encode error: JPEGLib: Premature end of JPEG file"},
      {"tiff-jpeg-rgb-strip-ends-early.tif",
       "image decode/encode error: JPEGLib: Premature end of JPEG file"},
      // Each plane was taken as one strip of every row, so the planes started at the wrong rows.
      {"tiff-rows-per-strip-2147483649.tif",
       "image decode/encode error: TIFF strip 0 holds 32 bytes, fewer than the 512 its rows "
       "need"},
      // A table of one strip for 2048 rows: the other rows came from the file's first bytes.
      {"tiff-strip-missing-from-table.tif",
       "image decode/encode error: TIFF strip 1 is missing from the strip table"},
      // The pixels were read from the palette's place, with no palette: an all-black picture.
      {"bmp-pixel-offset-inside-palette-cut-short.bmp",
       "image decode/encode error: the BMP pixel data ends early"},
      // The rows the runs never reached came out black, and the file counted as converted.
      {"bmp-rle8-cut-short.bmp", "image decode/encode error: the BMP pixel data ends early"},
      {"bmp-rle4-cut-short.bmp", "image decode/encode error: the BMP pixel data ends early"},
      // libtiff drops a colour map it cannot read and takes the image for min-is-black: the
      // indices came out as a grey picture.
      {"tiff-palette-colormap-cut-short.tif",
       "image decode/encode error: the TIFF palette image has no readable colour map"},
      {"tiff-palette-colormap-missing.tif",
       "image decode/encode error: the TIFF palette image has no readable colour map"},
      // Each of these came out as giflib's "Failed to read from given file".
      {"gif-cut-short.gif", "image decode/encode error: the GIF file ends early"},
      {"gif-zero-size-frame.gif",
       "image decode/encode error: the GIF image has zero width or height"},
      {"gif-lzw-code-size-9.gif",
       "image decode/encode error: GIF images of LZW minimum code size 9 are not supported"},
      {"gif-lzw-code-size-12.gif",
       "image decode/encode error: invalid GIF LZW minimum code size 12"},
      // The canvas passed the limit alone, and the animation decoder added two more of its size.
      {"webp-animated-canvas-8192x8192.webp",
       "image decode/encode error: animated image of 8192 x 8192 pixels needs 805306368 bytes "
       "with the animation decoder's two canvases, more than the decoding limit of 536870912 "
       "bytes"},
      // libwebp keeps an ARGB copy of a lossless image beside ours, 4 bytes a pixel.
      {"webp-lossless-13000x13000-one-colour.webp",
       "image decode/encode error: image of 13000 x 13000 pixels needs 1183884000 bytes with "
       "the WebP decoder's ARGB copy, more than the decoding limit of 536870912 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    test::LargestAllocation probe;
    auto image = decode_image(regress_file(c.file));
    EXPECT_LE(probe.bytes(), kMostBytes);
    if (image.ok()) {
      ADD_FAILURE() << "decoded as " << image->width << " x " << image->height;
      continue;
    }
    EXPECT_EQ(pipeline_error_message(image.error()), c.text);
  }
}

// Faults real cameras and editors write into files that still hold every pixel: each decodes as
// the file does once the fault is mended.
TEST(DecodeRegress, CompleteFilesWithHarmlessFaultsDecodeWhole) {
  const auto add_end_marker = [](std::string bytes) { return bytes + "\xff\xd9"; };
  const auto drop_stray_bytes = [](std::string bytes) {
    const size_t at = bytes.find(std::string("\0\0\0\xff\xda", 5));
    return at == std::string::npos ? std::string() : bytes.erase(at, 3);
  };
  struct Case {
    const char* file;
    std::string (*mend)(std::string);
  } cases[] = {
      {"jpeg-no-end-marker-baseline.jpg", add_end_marker},
      // libjpeg's warning "3 extraneous bytes before marker 0xda".
      {"jpeg-stray-bytes-before-scan-marker.jpg", drop_stray_bytes},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto image = decode_image(regress_file(c.file));
    ASSERT_TRUE(image.ok()) << pipeline_error_message(image.error());
    const std::string mended_path = dir.file("mended.jpg");
    test::write_bytes(mended_path, c.mend(test::read_bytes(regress_file(c.file))));
    auto mended = decode_image(mended_path);
    ASSERT_TRUE(mended.ok()) << pipeline_error_message(mended.error());
    ASSERT_EQ(image->width, mended->width);
    ASSERT_EQ(image->height, mended->height);
    ASSERT_EQ(image->layout, mended->layout);
    EXPECT_EQ(std::memcmp(image->pixels.data(), mended->pixels.data(), image->pixels.size()), 0);
  }
}

TEST(DecodeRegress, GifFrameLargerThanTheScreenIsReadOnlyWhileOnScreen) {
  // A 65535 x 65535 frame on a 1 x 1 screen, whose data ends after its second row: the first row
  // is all the screen shows, and the 4.3 billion pixels below it were decoded for nothing.
  test::LargestAllocation probe;
  auto image = decode_image(regress_file("gif-frame-larger-than-screen.gif"));
  ASSERT_TRUE(image.ok()) << pipeline_error_message(image.error());
  EXPECT_EQ(image->width, 1u);
  EXPECT_EQ(image->height, 1u);
  const uint8_t* px = image->row(0);
  EXPECT_EQ(px[0], 255);
  EXPECT_EQ(px[1], 0);
  EXPECT_EQ(px[2], 0);
  EXPECT_EQ(px[3], 255);
  EXPECT_LE(probe.bytes(), kMostBytes);
}

TEST(DecodeRegress, WebpClaimingMoreThanItsFileIsRefusedBeforeItIsRead) {
  // A 16 x 16 WebP whose RIFF header claims 4 GiB, in a sparse file of 3 GiB: the claim was read
  // into memory up to the gigabyte the decoding limit allows before the file failed as cut short.
  std::string webp = test::encode_webp_lossless(test::gradient(16, 16, PixelLayout::rgb8));
  ASSERT_EQ(webp.substr(0, 4), "RIFF");
  for (size_t i = 0; i < 4; ++i) webp[4 + i] = static_cast<char>(0xf6 | (i > 0 ? 0xff : 0));
  test::TempDir dir;
  const std::string path = dir.file("claims-4-gib.webp");
  test::write_bytes(path, webp);
  ASSERT_EQ(::truncate(path.c_str(), off_t{3} << 30), 0);
  test::LargestAllocation probe;
  auto image = decode_image(path);
  EXPECT_LE(probe.bytes(), kMostBytes);
  ASSERT_FALSE(image.ok());
  EXPECT_EQ(pipeline_error_message(image.error()),
            "image decode/encode error: the WebP file ends early");
}

TEST(DecodeRegress, BmpPixelOffsetInsideThePaletteReadsThePixelsAfterIt) {
  // The offset says 54, the end of the header, before a palette of 252 entries: the palette's
  // bytes came out as pixels. Entry i is (red 3i mod 256, green 255 - i, blue i), and the pixel
  // of column x in stored row r (bottom-up) is entry (16 x + r) mod 252.
  auto image = decode_image(regress_file("bmp-pixel-offset-inside-palette.bmp"));
  ASSERT_TRUE(image.ok()) << pipeline_error_message(image.error());
  ASSERT_EQ(image->layout, PixelLayout::rgb8);
  ASSERT_EQ(image->width, 16u);
  ASSERT_EQ(image->height, 8u);
  size_t wrong = 0;
  for (uint32_t y = 0; y < 8; ++y) {
    for (uint32_t x = 0; x < 16; ++x) {
      const unsigned i = (16 * x + (7 - y)) % 252;
      const uint8_t* p = image->row(y) + x * 3;
      if (p[0] != i * 3 % 256 || p[1] != 255 - i || p[2] != i) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
}  // namespace kiv
