// EXIF orientation (containers, field types, IFDs, damage) and the rotation transforms.
#include <gtest/gtest.h>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

using test::bytes_of;
using test::IfdEntry;
using test::TempDir;

// The pixel at (x, y) of any layout, as raw bytes.
std::string pixel(const Image& img, uint32_t x, uint32_t y) {
  // The row pointer plus x times the bytes per pixel gives the pixel's first byte. Widening x to
  // size_t first keeps the product from wrapping in 32 bits on very wide rows.
  const unsigned bpp = bytes_per_pixel(img.layout);
  return std::string(reinterpret_cast<const char*>(img.row(y) + size_t{x} * bpp), bpp);
}

// Where the orientation table sends (x, y) of a W x H image.
std::pair<uint32_t, uint32_t> mapped(uint16_t value, uint32_t x, uint32_t y, uint32_t w,
                                     uint32_t h) {
  // Sends a source (x, y) to its place in the oriented image. Values 5 to 8 swap the axes, so
  // their results index an H x W image. For 6 on a 5 x 3 image, the top-left (0, 0) lands at (2,
  // 0), the top-right corner of the 3 x 5 result. Value 1 and any value outside 1 to 8 fall
  // through to the unchanged position.
  switch (value) {
    case 2:
      return {w - 1 - x, y};
    case 3:
      return {w - 1 - x, h - 1 - y};
    case 4:
      return {x, h - 1 - y};
    case 5:
      return {y, x};
    case 6:
      return {h - 1 - y, x};
    case 7:
      return {h - 1 - y, w - 1 - x};
    case 8:
      return {y, w - 1 - x};
    default:
      return {x, y};
  }
}

// Checks the output size first: values 5 to 8 swap the axes, so a W x H source must come out H x
// W. Then it compares every source pixel byte for byte with the pixel at its mapped place, so only
// an exact move of pixels passes, with no blending or conversion of layout.
void expect_oriented(const Image& src, const Image& out, uint16_t value) {
  const bool swap = value >= 5 && value <= 8;
  ASSERT_EQ(out.width, swap ? src.height : src.width);
  ASSERT_EQ(out.height, swap ? src.width : src.height);
  ASSERT_EQ(out.layout, src.layout);
  for (uint32_t y = 0; y < src.height; ++y) {
    for (uint32_t x = 0; x < src.width; ++x) {
      const auto [dx, dy] = mapped(value, x, y, src.width, src.height);
      ASSERT_EQ(pixel(out, dx, dy), pixel(src, x, y)) << "source pixel " << x << "," << y;
    }
  }
}

// Re-encodes src as a PNG and adds an eXIf chunk holding the TIFF block, placed relative to the
// chunk named by before. Passing "IEND" puts the EXIF after the image data, and "IDAT" puts it
// ahead of the image data.
std::string png_with_exif(const Image& src, const std::string& tiff, const std::string& before) {
  return test::png_insert_chunk(test::encode_png(src), test::png_chunk("eXIf", tiff), before);
}

// All eight values reuse one path, overwritten on each pass. With orientation off, the stored
// pixels must come back untouched whatever the EXIF says.
TEST(Orientation, EightValuesOnAPng) {
  // eXIf after the image data, where a reader that stops at IDAT would miss it.
  TempDir dir;
  const Image src = test::gradient(5, 3, PixelLayout::rgba8);
  for (uint16_t value = 1; value <= 8; ++value) {
    SCOPED_TRACE(value);
    const std::string path = dir.file("o.png");
    test::write_bytes(path, png_with_exif(src, test::orientation_block(value), "IEND"));
    auto img = load_image_oriented(path, true);
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    expect_oriented(src, *img, value);
    auto plain = load_image_oriented(path, false);
    ASSERT_TRUE(plain.ok());
    EXPECT_EQ(bytes_of(*plain), bytes_of(src));
  }
}

// The expected corner is traced through mapped(6, 0, 23, 40, 24) = (24 - 1 - 23, 0) = (0, 0). JPEG
// is lossy, so only the three colour channels are compared, within 3 levels. The true argument to
// orientation_block asks for the big-endian form, as the big-endian SHORT case below also uses.
TEST(Orientation, JpegPhotoTurnedUpright) {
  // 40 x 24 of 8 x 8 flat blocks with Orientation 6: 24 x 40, the stored bottom-left block
  // on top at the left.
  TempDir dir;
  const Image src = test::block_image(5, 3);
  const std::string path = dir.file("photo.jpg");
  test::write_bytes(path,
                    test::jpeg_with_exif(test::encode_jpeg(src), test::orientation_block(6, true)));
  auto img = load_image_oriented(path, true);
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->width, 24u);
  EXPECT_EQ(img->height, 40u);
  const std::string expected = pixel(src, 0, 23), got = pixel(*img, 0, 0);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(uint8_t(got[c]), uint8_t(expected[c]), 3);
  auto plain = load_image_oriented(path, false);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->width, 40u);
}

// Orientation read from a JPEG whose APP1 holds the given TIFF block.
std::optional<uint16_t> from_jpeg_block(const std::string& tiff) {
  // Each call gets its own temporary directory, so one case's file can never leak into the next.
  TempDir dir;
  const std::string path = dir.file("a.jpg");
  test::write_bytes(path, test::jpeg_with_exif(test::encode_jpeg(test::block_image(1, 1)), tiff));
  return read_exif_orientation(path);
}

TEST(Orientation, FieldTypesIfdsAndDamage) {
  const std::string six = test::orientation_block(6);
  // Three SHORTs take 6 bytes, more than the 4-byte value field holds, so the field is an offset
  // instead. 26 is the end of the block: an 8-byte header, a 2-byte entry count, one 12-byte entry
  // and the 4-byte next-IFD offset. The appended values are 7, 1, 1 in little-endian order, and
  // the first one, 7, is the one expected.
  std::string three_shorts = test::tiff_block(false, {{274, 3, 3, 26}});
  three_shorts += std::string("\x07\x00\x01\x00\x01\x00", 6);  // the values, at offset 26
  struct Case {
    const char* name;
    std::string tiff;
    std::optional<uint16_t> expected;
  } cases[] = {
      {"SHORT little-endian", six, 6},
      {"SHORT big-endian", test::orientation_block(6, true), 6},
      {"LONG", test::tiff_block(false, {{274, 4, 1, 8}}), 8},
      {"LONG big-endian", test::tiff_block(true, {{274, 4, 1, 8}}), 8},
      {"BYTE", test::tiff_block(false, {{274, 1, 1, 3}}), 3},
      {"values stored outside the entry", three_shorts, 7},
      {"ASCII is ignored", test::tiff_block(false, {{274, 2, 2, '6'}}), std::nullopt},
      {"SSHORT is ignored", test::tiff_block(false, {{274, 8, 1, 6}}), std::nullopt},
      {"no values", test::tiff_block(false, {{274, 3, 0, 6}}), std::nullopt},
      {"only in IFD1", test::tiff_block(false, {{0x010f, 2, 1, 0}}, {{274, 3, 1, 6}}),
       std::nullopt},
      {"IFD0 wins over IFD1", test::tiff_block(false, {{274, 3, 1, 2}}, {{274, 3, 1, 6}}), 2},
      {"value 0", test::orientation_block(0), std::nullopt},
      {"value 9", test::orientation_block(9), std::nullopt},
      {"value 65535", test::orientation_block(65535), std::nullopt},
      {"LONG beyond 16 bits", test::tiff_block(false, {{274, 4, 1, 0x10006}}), std::nullopt},
      {"truncated inside IFD0", six.substr(0, 20), std::nullopt},
      {"truncated header", six.substr(0, 6), std::nullopt},
      {"IFD0 offset beyond the block", std::string("II*\0\xff\xff\0\0", 8) + six.substr(8),
       std::nullopt},
      {"outside values beyond the block", test::tiff_block(false, {{274, 3, 4, 4000}}),
       std::nullopt},
      {"bad byte order mark", "IM" + six.substr(2), std::nullopt},
  };
  // Each entry is tag, type, count, value. 274 is Orientation, and the types are the TIFF codes 1
  // BYTE, 2 ASCII, 3 SHORT, 4 LONG and 8 SSHORT. Only the unsigned integer types are read. Any
  // value outside 1 to 8 counts as no orientation, even a LONG whose low 16 bits are 6.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(from_jpeg_block(c.tiff), c.expected);
  }
}

// Values 0, 9 and 65535 are rejected as orientations, so the image is returned exactly as stored
// rather than failing.
TEST(Orientation, ValuesOutsideOneToEightLeaveTheImage) {
  TempDir dir;
  const Image src = test::gradient(4, 2, PixelLayout::rgb8);
  for (uint32_t value : {0u, 9u, 65535u}) {
    SCOPED_TRACE(value);
    test::write_bytes(dir.file("a.png"),
                      png_with_exif(src, test::orientation_block(value), "IDAT"));
    auto img = load_image_oriented(dir.file("a.png"), true);
    ASSERT_TRUE(img.ok());
    EXPECT_EQ(bytes_of(*img), bytes_of(src));
  }
  // A broken EXIF block is absorbed too.
  test::write_bytes(dir.file("b.png"),
                    png_with_exif(src, std::string("MM\0*\0\0\0\x08\0\x05", 10), "IDAT"));
  // The block has a big-endian header and an IFD0 at offset 8 that claims 5 entries, but none of
  // them follow. Decoding must still succeed, with no orientation applied.
  auto img = load_image_oriented(dir.file("b.png"), true);
  ASSERT_TRUE(img.ok());
  EXPECT_EQ(bytes_of(*img), bytes_of(src));
}

// Appends an EXIF chunk to a plain lossless WebP. The chunk is padded to an even length, since
// RIFF chunks are word-aligned, but its size field stays unpadded. The RIFF size at offset 4 is
// then rewritten to the whole file minus the 8 bytes of "RIFF" and the size field itself.
std::string webp_with_exif(const Image& src, const std::string& payload) {
  std::string webp = test::encode_webp_lossless(src);
  // Simple file: RIFF size, "WEBP", one VP8L chunk. Append an EXIF chunk (readers scan chunks).
  std::string chunk = "EXIF";
  test::put_le32(chunk, static_cast<uint32_t>(payload.size()));
  chunk += payload;
  if (payload.size() % 2) chunk += '\0';
  webp += chunk;
  const uint32_t riff_size = static_cast<uint32_t>(webp.size() - 8);
  std::string size;
  test::put_le32(size, riff_size);
  webp.replace(4, 4, size);
  return webp;
}

// The payload may be a bare TIFF block or one prefixed with "Exif\0\0", in PNG and in WebP alike.
// Each file must give orientation 3, both when read alone and when applied as a 180-degree turn.
TEST(Orientation, ContainersOtherThanJpeg) {
  TempDir dir;
  const Image src = test::gradient(4, 2, PixelLayout::rgb8);
  const std::string tiff = test::orientation_block(3);
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"a.png", png_with_exif(src, tiff, "IDAT")},
      {"b.png", png_with_exif(src, std::string("Exif\0\0", 6) + tiff, "IEND")},
      {"a.webp", webp_with_exif(src, tiff)},
      {"b.webp", webp_with_exif(src, std::string("Exif\0\0", 6) + tiff)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_bytes(dir.file(c.name), c.bytes);
    EXPECT_EQ(read_exif_orientation(dir.file(c.name)), 3);
    auto img = load_image_oriented(dir.file(c.name), true);
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    expect_oriented(src, *img, 3);
  }
}

// A minimal HEIF: ftyp, then meta with iinf (one Exif item) and iloc pointing at the block.
std::string heif_with_exif(const std::string& tiff) {
  // An ISO base media box: a 32-bit big-endian size that counts its own 8-byte header, then the
  // four-character type.
  auto box = [](const std::string& type, const std::string& payload) {
    std::string b;
    test::put_be32(b, static_cast<uint32_t>(8 + payload.size()));
    return b + type + payload;
  };
  // infe is version 2 with zero flags. It describes item 7 with type "Exif" and an empty,
  // NUL-terminated name.
  std::string infe = std::string("\x02\0\0\0", 4);
  test::put_be16(infe, 7);  // item id
  test::put_be16(infe, 0);  // protection
  infe += "Exif";
  infe += '\0';
  std::string iinf = std::string("\0\0\0\0", 4);
  test::put_be16(iinf, 1);
  iinf += box("infe", infe);
  const std::string ftyp = box("ftyp", std::string("heic\0\0\0\0mif1heic", 16));
  // iloc version 0, offset and length 4 bytes, base offset 0.
  std::string iloc = std::string("\0\0\0\0", 4) + std::string("\x44\x00", 2);
  test::put_be16(iloc, 1);
  test::put_be16(iloc, 7);
  test::put_be16(iloc, 0);  // data reference
  test::put_be16(iloc, 1);  // extents
  // The extent offset is written as zero and patched below, once the meta box's full size is
  // known. The placeholder and the patch are both 4 bytes, so iloc's length does not change in
  // between.
  const size_t offset_pos = iloc.size();
  test::put_be32(iloc, 0);
  test::put_be32(iloc, static_cast<uint32_t>(4 + 6 + tiff.size()));
  const std::string meta_head = std::string("\0\0\0\0", 4) + box("iinf", iinf);
  // The item sits straight after the meta box. Its file offset is ftyp, plus meta's 8-byte header,
  // plus meta_head, plus iloc's 8-byte header, plus iloc's body.
  const size_t item_start = ftyp.size() + 8 + meta_head.size() + 8 + iloc.size();
  std::string off;
  test::put_be32(off, static_cast<uint32_t>(item_start));
  iloc.replace(offset_pos, 4, off);
  std::string item;
  test::put_be32(item, 6);  // the TIFF header follows "Exif\0\0"
  item += std::string("Exif\0\0", 6) + tiff;
  return ftyp + box("meta", meta_head + box("iloc", iloc)) + item;
}

// The HEIF case reads a big-endian block through the Exif item. A bare TIFF file needs no
// container and is read as its own IFD0.
TEST(Orientation, HeifExifItemAndTiffFile) {
  TempDir dir;
  test::write_bytes(dir.file("a.heic"), heif_with_exif(test::orientation_block(8, true)));
  EXPECT_EQ(read_exif_orientation(dir.file("a.heic")), 8);
  // A TIFF file is its own IFD0.
  test::write_bytes(dir.file("t.tif"), test::orientation_block(5));
  EXPECT_EQ(read_exif_orientation(dir.file("t.tif")), 5);
  // BMP and GIF carry no EXIF; a missing file has none either.
  EXPECT_EQ(read_exif_orientation(dir.file("missing.jpg")), std::nullopt);
  // A GIF signature followed by a valid TIFF block must still give nothing: EXIF is not looked for
  // in GIF files.
  test::write_bytes(dir.file("x.gif"), "GIF89a" + test::orientation_block(6));
  EXPECT_EQ(read_exif_orientation(dir.file("x.gif")), std::nullopt);
}

TEST(Orientation, HeifLocationsWithEmptyFieldsEndQuickly) {
  // iloc fields may be zero bytes wide: 4096 items of 65535 extents each then read nothing, and a
  // reader that still visits each extent spends seconds on a 33 KB file.
  auto box = [](const std::string& type, const std::string& payload) {
    std::string b;
    test::put_be32(b, static_cast<uint32_t>(8 + payload.size()));
    return b + type + payload;
  };
  std::string infe = std::string("\x02\0\0\0", 4);
  test::put_be16(infe, 7);
  test::put_be16(infe, 0);
  infe += "Exif";
  infe += '\0';
  std::string iinf = std::string("\0\0\0\0", 4);
  test::put_be16(iinf, 1);
  iinf += box("infe", infe);
  // Version 1 iloc with every field size zero, so offsets, lengths and base offsets take no bytes.
  // Each item is then 8 bytes: id, construction method, data reference and extent count. 4096 of
  // them make the 33 KB file, with about 268 million empty extents claimed in all.
  std::string iloc = std::string("\x01\0\0\0", 4) + std::string("\x00\x00", 2);
  test::put_be16(iloc, 4096);
  for (int i = 0; i < 4096; ++i) {
    test::put_be16(iloc, 9);       // not the Exif item
    test::put_be16(iloc, 0);       // construction method
    test::put_be16(iloc, 0);       // data reference
    test::put_be16(iloc, 0xffff);  // extents
  }
  const std::string file =
      box("ftyp", std::string("heic\0\0\0\0mif1heic", 16)) +
      box("meta", std::string("\0\0\0\0", 4) + box("iinf", iinf) + box("iloc", iloc));
  // Counts the reads, which stand for the work done.
  struct CountingReader final : decode::detail::Reader {
    // Forwards every call to an in-memory reader. It counts only read calls, which is enough to
    // bound the work the parser does.
    decode::detail::MemoryReader inner;
    uint64_t reads = 0;
    explicit CountingReader(const std::string& bytes) : inner(bytes.data(), bytes.size()) {}
    size_t read(void* out, size_t size) override {
      ++reads;
      return inner.read(out, size);
    }
    bool seek(uint64_t position) override { return inner.seek(position); }
    uint64_t tell() const override { return inner.tell(); }
    std::optional<uint64_t> size() override { return inner.size(); }
  } reader(file);
  // The only Exif item is 7 and every location belongs to item 9, so no orientation is found. The
  // read count then shows the extents were not walked one by one.
  EXPECT_EQ(decode::detail::exif_orientation(reader), std::nullopt);
  EXPECT_LT(reader.reads, 100000u);
}

// Every layout from 8-bit grey to 32-bit float RGBA, covering 1 to 16 bytes per pixel.
const PixelLayout kLayouts[] = {PixelLayout::l8,     PixelLayout::la8,    PixelLayout::rgb8,
                                PixelLayout::rgba8,  PixelLayout::l16,    PixelLayout::la16,
                                PixelLayout::rgb16,  PixelLayout::rgba16, PixelLayout::rgb32f,
                                PixelLayout::rgba32f};

// rotate_image and apply_orientation take their image as an rvalue. The copy lets src survive to
// be compared against the result.
Image copy(const Image& img) { return img; }

TEST(Rotation, MappingsOnEveryLayout) {
  // Each Rotation is paired with the EXIF value that moves pixels the same way: cw90 is 6, cw270
  // is 8, flip_h is 2 and flip_v is 4. rotate_image and apply_orientation are both held to the
  // single table in mapped.
  const std::pair<Rotation, uint16_t> rotations[] = {{Rotation::none, 1},   {Rotation::cw90, 6},
                                                     {Rotation::cw180, 3},  {Rotation::cw270, 8},
                                                     {Rotation::flip_h, 2}, {Rotation::flip_v, 4}};
  for (PixelLayout layout : kLayouts) {
    // 37 x 35 spans more than one 32-pixel tile in both directions.
    const Image src = test::gradient(37, 35, layout);
    for (const auto& [rotation, value] : rotations) {
      SCOPED_TRACE(testing::Message() << "layout " << int(layout) << " rotation " << int(rotation));
      expect_oriented(src, rotate_image(copy(src), rotation).value(), value);
    }
    for (uint16_t value = 1; value <= 8; ++value) {
      SCOPED_TRACE(testing::Message() << "layout " << int(layout) << " orientation " << value);
      expect_oriented(src, apply_orientation(copy(src), value).value(), value);
    }
  }
}

TEST(Rotation, TurnsAndFlipsUndoThemselves) {
  for (PixelLayout layout : kLayouts) {
    SCOPED_TRACE(int(layout));
    // A 7 x 3 image is not square, so each quarter turn swaps the dimensions, and a mix-up of
    // width and height would show.
    const Image src = test::gradient(7, 3, layout);
    Image four = copy(src);
    for (int i = 0; i < 4; ++i) four = rotate_image(std::move(four), Rotation::cw90).value();
    EXPECT_EQ(bytes_of(four), bytes_of(src));
    EXPECT_EQ(
        bytes_of(
            rotate_image(rotate_image(copy(src), Rotation::cw90).value(), Rotation::cw270).value()),
        bytes_of(src));
    EXPECT_EQ(
        bytes_of(rotate_image(rotate_image(copy(src), Rotation::flip_h).value(), Rotation::flip_h)
                     .value()),
        bytes_of(src));
    EXPECT_EQ(
        bytes_of(rotate_image(rotate_image(copy(src), Rotation::flip_v).value(), Rotation::flip_v)
                     .value()),
        bytes_of(src));
  }
}

TEST(Rotation, EmptyAndSingleRowImages) {
  // A zero-width image must rotate to 5 x 0 without failing.
  Image empty = *Image::create(0, 5, PixelLayout::rgb8);
  Image turned = rotate_image(std::move(empty), Rotation::cw90).value();
  EXPECT_EQ(turned.width, 5u);
  EXPECT_EQ(turned.height, 0u);
  // A single 9 x 1 row must turn into a 1 x 9 column under both the rotation and the transverse
  // orientation.
  const Image row = test::gradient(9, 1, PixelLayout::la16);
  expect_oriented(row, rotate_image(copy(row), Rotation::cw270).value(), 8);
  expect_oriented(row, apply_orientation(copy(row), 7).value(), 7);
}

}  // namespace
}  // namespace kiv
