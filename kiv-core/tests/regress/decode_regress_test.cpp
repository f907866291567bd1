// Damaged and hostile files, each in this folder and named after the fault it once caused: every
// one fails with its text, or decodes as a user would expect, without asking for memory out of
// proportion to the file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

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
constexpr const char* kGifDefective =
    "image decode/encode error: Image is defective, decoding aborted";
constexpr const char* kGifEndCodeEarly =
    "image decode/encode error: Image EOF detected before image complete";
constexpr const char* kPngEndsEarly = "image decode/encode error: Read Error: the file ends early";
constexpr const char* kArgbCopyOf13000 =
    "image decode/encode error: image of 13000 x 13000 pixels needs 1183884000 bytes with the "
    "WebP decoder's ARGB copy, more than the decoding limit of 536870912 bytes";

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
      // The picture fit the limit, and libpng allocated its two row buffers of 200 MB beside it.
      {"png-grey-200000000x1-row-buffers.png",
       "image decode/encode error: image of 200000000 x 1 pixels needs 600000100 bytes with the "
       "PNG decoder's row buffers, more than the decoding limit of 536870912 bytes"},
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
      // The same damage as in a .jpg, inside a strip: only "Premature end of JPEG file" failed,
      // and the rest of the strip came out grey.
      {"tiff-jpeg-ycbcr-scan-stops-at-end-marker.tif", kStopsAtMarker},
      {"tiff-jpeg-rgb-scan-stops-at-end-marker.tif", kStopsAtMarker},
      {"tiff-jpeg-bad-huffman-code.tif",
       "image decode/encode error: the JPEG image data is damaged: a Huffman code that its "
       "table does not hold"},
      {"tiff-jpeg-restart-marker-missing.tif",
       "image decode/encode error: the JPEG image data is damaged: a restart marker is missing"},
      // The coefficient arrays of a strip's progressive JPEG were counted nowhere: 0.9 GB.
      {"tiff-jpeg-progressive-10000x10000-rgb-dc-scan-only.tif",
       "image decode/encode error: image of 10000 x 10000 pixels needs 900000142 bytes with the "
       "tag "
       "values of the TIFF directory, the compressed data of a strip and the JPEG decoder's "
       "coefficients of a whole strip, more than the decoding limit of 536870912 bytes"},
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
      // Data that ends inside the frame's last row: the missing pixels came out as the row
      // above or colour 0, and the file counted as converted, where the same damage a row
      // earlier failed. A one-row frame passed with no pixel data at all.
      {"gif-noise-cut-in-last-row.gif", "image decode/encode error: the GIF file ends early"},
      {"gif-noise-data-ends-in-last-row.gif", kGifDefective},
      {"gif-one-row-no-pixel-data.gif", kGifDefective},
      {"gif-one-row-1-of-300-pixels.gif", kGifEndCodeEarly},
      {"gif-end-code-one-pixel-early.gif", kGifEndCodeEarly},
      // The end of the file after a sub-block's length read as that block's one data byte, a
      // zero: the missing last pixel came out as colour 0.
      {"gif-cut-after-the-length-of-its-last-block.gif",
       "image decode/encode error: the GIF file ends early"},
      // The canvas passed the limit alone, and the animation decoder added two more of its size.
      {"webp-animated-canvas-8192x8192.webp",
       "image decode/encode error: animated image of 8192 x 8192 pixels needs 805306368 bytes "
       "with the animation decoder's two canvases, more than the decoding limit of 536870912 "
       "bytes"},
      // libwebp keeps an ARGB copy of a lossless image beside ours, 4 bytes a pixel.
      {"webp-lossless-13000x13000-one-colour.webp", kArgbCopyOf13000},
      // Behind a profile larger than the header's first read, the image was of no known kind
      // and its ARGB copy counted nothing.
      {"webp-lossless-13000x13000-one-colour-behind-9-kib-icc-profile.webp", kArgbCopyOf13000},
      // libwebp allocates the prefix-code tables of every group the entropy image names (20 KB
      // each with a colour cache of 11 bits), though here each pixel then costs no bits.
      {"webp-lossless-8000x8000-4400-prefix-code-groups.webp",
       "image decode/encode error: image of 8000 x 8000 pixels needs 555148704 bytes with the "
       "WebP decoder's ARGB copy and prefix-code tables, more than the decoding limit of "
       "536870912 bytes"},
      // Its alpha plane (a byte a pixel), and the buffers of the lossless decoder that decodes
      // the plane, were counted nowhere. The count stops once it passes the limit.
      {"webp-lossy-11500x11500-with-alpha.webp",
       "image decode/encode error: image of 11500 x 11500 pixels needs 661250000 bytes with "
       "the WebP decoder's alpha plane, more than the decoding limit of 536870912 bytes"},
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
      // Every pixel and the data's terminator, and no trailer after them.
      {"gif-noise-without-trailer.gif", [](std::string bytes) { return bytes + ";"; }},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto image = decode_image(regress_file(c.file));
    ASSERT_TRUE(image.ok()) << pipeline_error_message(image.error());
    const std::string name = c.file;
    const std::string mended_path = dir.file("mended" + name.substr(name.rfind('.')));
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

// The value of an entry that points at the pixel data of write_sparse_tiff.
constexpr uint32_t kAtData = 0xffffffff;

// A little-endian TIFF of the given entries whose pixel data, `pieces` strips or tiles of
// piece_bytes each, is a hole after its IFD; the tables (offsets_tag and counts_tag) are added.
void write_sparse_tiff(const std::string& path, std::vector<test::IfdEntry> entries,
                       uint16_t offsets_tag, uint16_t counts_tag, uint32_t pieces,
                       uint32_t piece_bytes) {
  const uint32_t ifd_end = static_cast<uint32_t>(8 + 2 + (entries.size() + 2) * 12 + 4);
  const uint32_t tables = pieces > 1 ? 8 * pieces : 0;
  const uint32_t data_at = (ifd_end + tables + 4095) / 4096 * 4096;
  for (auto& e : entries) {
    if (e.value == kAtData) e.value = data_at;
  }
  entries.push_back({offsets_tag, 4, pieces, pieces > 1 ? ifd_end : data_at});
  entries.push_back({counts_tag, 4, pieces, pieces > 1 ? ifd_end + 4 * pieces : piece_bytes});
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.tag < b.tag; });
  std::string bytes = test::tiff_block(false, entries);
  for (uint32_t i = 0; pieces > 1 && i < pieces; ++i)
    test::put_le32(bytes, data_at + i * piece_bytes);
  for (uint32_t i = 0; pieces > 1 && i < pieces; ++i) test::put_le32(bytes, piece_bytes);
  bytes.resize(data_at, '\0');
  test::write_bytes(path, bytes);
  ASSERT_EQ(::truncate(path.c_str(), off_t{data_at} + off_t{pieces} * piece_bytes), 0);
}

// The entries of an uncompressed image of width x height in `samples` samples of `bits` each,
// and more of its own.
std::vector<test::IfdEntry> image_entries(uint32_t width, uint32_t height, uint32_t bits,
                                          uint32_t photometric, uint32_t samples,
                                          std::vector<test::IfdEntry> more) {
  more.insert(more.end(), {{256, 4, 1, width},
                           {257, 4, 1, height},
                           {258, 3, 1, bits},
                           {259, 3, 1, 1},
                           {262, 3, 1, photometric},
                           {277, 3, 1, samples}});
  return more;
}

TEST(DecodeRegress, TiffBuffersCountInTheHeaderAndTheLimitBeforeTheyAreTaken) {
  // Sparse files of what libtiff and the decoder allocate beside the image: none was counted, so
  // a file list, a thumbnail or a conversion of each took up to 4 GB (libtiff loaded the values
  // of every tag while opening, and the strip and tile buffers came on top of the image).
  constexpr uint32_t kMiB = 1u << 20;
  // 600 private tags, each of the same 1 MiB of the file (the strip's place).
  std::vector<test::IfdEntry> tags;
  for (uint16_t i = 0; i < 600; ++i) {
    tags.push_back({static_cast<uint16_t>(60000 + i), 7, kMiB, kAtData});
  }
  const struct {
    const char* name;
    std::vector<test::IfdEntry> entries;
    bool tiled;
    uint32_t pieces, piece_bytes;
    std::optional<uint64_t> codec_bytes;  // none: the header is not read
    const char* refusal;                  // null: not decoded here
  } cases[] = {
      {"tags.tif", image_entries(1, 1, 8, 1, 1, tags), false, 1, kMiB, std::nullopt,
       "the TIFF directory's tags hold 629145600 bytes of values, more than the decoding limit "
       "of 536870912 bytes"},
      {"rgba-1x1-in-one-tile.tif",
       image_entries(1, 1, 8, 2, 4, {{322, 4, 1, 11584}, {323, 4, 1, 11584}, {338, 3, 1, 2}}), true,
       1, 11584u * 11584 * 4, 536756224, nullptr},
      {"rgb-in-one-tile.tif",
       image_entries(13376, 13376, 8, 2, 3, {{322, 4, 1, 13376}, {323, 4, 1, 13376}}), true, 1,
       13376u * 13376 * 3, 536752128,
       "image of 13376 x 13376 pixels needs 1073504256 bytes with the TIFF decoder's tile "
       "buffer, more than the decoding limit of 536870912 bytes"},
      // Two strips: libtiff reads one uncompressed strip in pieces of its own.
      {"min-is-white-in-two-strips.tif", image_entries(23168, 23168, 8, 0, 1, {{278, 4, 1, 11584}}),
       false, 2, 23168u * 11584, 268378144,
       "image of 23168 x 23168 pixels needs 805134368 bytes with the tag values of the TIFF "
       "directory and the TIFF decoder's strip buffer, more than the decoding limit of "
       "536870912 bytes"},
      {"cmyk16-in-two-strips.tif", image_entries(9400, 9400, 16, 5, 4, {{278, 4, 1, 4700}}), false,
       2, 9400u * 4700 * 8, 353440032,
       "image of 9400 x 9400 pixels needs 883600032 bytes with the tag values of the TIFF "
       "directory and the TIFF decoder's strip buffer, more than the decoding limit of "
       "536870912 bytes"},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file(c.name);
    write_sparse_tiff(path, c.entries, c.tiled ? 324 : 273, c.tiled ? 325 : 279, c.pieces,
                      c.piece_bytes);
    test::LargestAllocation probe;
    const auto header = read_image_header(path);
    EXPECT_EQ(header.has_value(), c.codec_bytes.has_value());
    if (header && c.codec_bytes) {
      EXPECT_EQ(header->codec_bytes, *c.codec_bytes);
    }
    if (c.refusal != nullptr) {
      auto image = decode_image(path);
      if (image.ok()) {
        ADD_FAILURE() << "decoded as " << image->width << " x " << image->height;
      } else {
        EXPECT_EQ(pipeline_error_message(image.error()),
                  std::string("image decode/encode error: ") + c.refusal);
      }
    }
    EXPECT_LE(probe.bytes(), kMostBytes);
  }
}

// A file of head, then `hole` bytes the file system holds as a hole, then tail.
void write_sparse(const std::string& path, const std::string& head, uint64_t hole,
                  const std::string& tail) {
  test::write_bytes(path, head);
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(head.size() + hole)), 0);
  if (tail.empty()) return;
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
  ASSERT_EQ(std::fwrite(tail.data(), 1, tail.size(), f), tail.size());
  std::fclose(f);
}

std::string chunk_header(const char* tag, uint64_t size) {
  std::string c = tag;
  test::put_le32(c, static_cast<uint32_t>(size));
  return c;
}

TEST(DecodeRegress, WebpChunksTheImageDoesNotNeedAreNotRead) {
  // A gigabyte chunk (sparse) beside a small image: everything up to twice the decoding limit
  // was read into memory, for a picture of 16 x 16 pixels (or the first frame of an animation).
  constexpr uint64_t kGiB = uint64_t{1} << 30;
  const Image picture = test::gradient(16, 16, PixelLayout::rgb8);
  const std::string simple = test::encode_webp_lossless(picture);
  const std::string vp8l = simple.substr(12);  // the VP8L chunk
  std::string anim = chunk_header("ANIM", 6) + std::string(6, '\0');
  const std::string frame = test::webp_anmf(picture, 0, 0);
  const auto riff = [](uint64_t body) { return chunk_header("RIFF", 4 + body) + "WEBP"; };
  const std::string vp8x_still = test::webp_vp8x(0x20, 16, 16);
  const std::string vp8x_anim = test::webp_vp8x(0x02, 16, 16);
  const struct {
    const char* name;
    std::string head;
    uint64_t hole;
    std::string tail;
  } cases[] = {
      {"an unknown chunk after the image",
       riff(vp8l.size() + 8 + kGiB) + vp8l + chunk_header("ZZZZ", kGiB), kGiB, ""},
      {"a profile before the image",
       riff(vp8x_still.size() + 8 + kGiB + vp8l.size()) + vp8x_still + chunk_header("ICCP", kGiB),
       kGiB, vp8l},
      {"an unknown chunk after an animation's first frame",
       riff(vp8x_anim.size() + anim.size() + frame.size() + 8 + kGiB) + vp8x_anim + anim + frame +
           chunk_header("ZZZZ", kGiB),
       kGiB, ""},
  };
  test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("big.webp");
    write_sparse(path, c.head, c.hole, c.tail);
    test::LargestAllocation probe;
    const auto header = read_image_header(path);
    auto image = decode_image(path);
    EXPECT_LE(probe.bytes(), kMostBytes);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 16u);
    ASSERT_TRUE(image.ok()) << pipeline_error_message(image.error());
    ASSERT_EQ(image->width, 16u);
    ASSERT_EQ(image->height, 16u);
    // An animation's canvas is RGBA.
    for (uint32_t y = 0; y < 16; ++y) {
      for (uint32_t x = 0; x < 16; ++x) {
        const size_t n = image->layout == PixelLayout::rgba8 ? 4 : 3;
        EXPECT_EQ(std::memcmp(image->row(y) + x * n, picture.row(y) + x * 3, 3), 0);
      }
    }
  }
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
