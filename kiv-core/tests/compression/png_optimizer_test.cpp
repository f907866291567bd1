// The lossless PNG optimiser: reductions that keep every pixel, the filters and deflaters
// behind them, and damaged inputs.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <random>

#include "codec_readers.hpp"
#include "codec_writers.hpp"
#include "compression/png_chunks.hpp"
#include "compression/png_color_modes.hpp"
#include "compression/png_optimizer.hpp"
#include "kiv/compression.hpp"

namespace kiv {
namespace {

using compression::detail::decode_png_rgba;
using test::PngFile;

// Encodes the spec with the test helper and returns it as a byte vector, the form optimize_png
// takes.
std::vector<uint8_t> make_png(const PngFile& file) {
  return test::to_bytes(test::encode_png(file));
}

// A PNG file of the size, colour type and depth, its rows still to come.
PngFile header(uint32_t w, uint32_t h, int color_type, int bit_depth) {
  // Only the IHDR fields are set; rows, palette, transparency and extra chunks stay empty for the
  // caller to fill.
  PngFile spec;
  spec.width = w;
  spec.height = h;
  spec.color_type = color_type;
  spec.bit_depth = bit_depth;
  return spec;
}

// An 8-bit image whose row bytes come from f(x, y, channel).
PngFile image8(uint32_t w, uint32_t h, int color_type, unsigned channels,
               const std::function<uint8_t(uint32_t, uint32_t, unsigned)>& f) {
  // Samples are laid out pixel by pixel with channels innermost, so a row is w * channels bytes;
  // channels must match the colour type, e.g. 3 for type 2 and 4 for type 6.
  PngFile spec = header(w, h, color_type, 8);
  for (uint32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < w; ++x) {
      for (unsigned c = 0; c < channels; ++c) row.push_back(f(x, y, c));
    }
    spec.rows.push_back(std::move(row));
  }
  return spec;
}

// A fixed integer hash of position and channel that keeps the top byte of the mixed value; being
// deterministic, it builds the same images on every run, so the expected modes stay stable. The c
// + 1 keeps channel 0 from dropping out of the hash.
uint8_t noise(uint32_t x, uint32_t y, unsigned c) {
  uint32_t v = x * 73856093u ^ y * 19349663u ^ (c + 1) * 83492791u;
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return static_cast<uint8_t>(v >> 24);
}

// Smooth, photo-like content with a little noise, so filters and matches both matter.
uint8_t smooth(uint32_t x, uint32_t y, unsigned c) {
  // A ramp plus 0 to 7 of noise, wrapped to a byte: x = 10, y = 5, c = 1 gives 30 + 10 + 40 = 80,
  // so 80 to 87. Channels differ by 40, so the image is coloured unless a caller repeats one
  // channel.
  return static_cast<uint8_t>((x * 3 + y * 2 + c * 40 + (noise(x, y, c) & 7)) & 0xff);
}

// Compares decoded RGBA rather than bytes, because the optimiser may change colour type, depth,
// filters and compression; a failed ASSERT leaves only this helper, not the calling test.
void expect_same_image(const std::vector<uint8_t>& input, const std::vector<uint8_t>& output) {
  auto a = decode_png_rgba(input);
  auto b = decode_png_rgba(output);
  ASSERT_TRUE(a.ok()) << a.error().message;
  ASSERT_TRUE(b.ok()) << b.error().message;
  EXPECT_TRUE(compression::detail::same_pixels(*a, *b));
}

// Each case names its input and the IHDR colour type and bit depth the optimised file must carry.
struct ReductionCase {
  const char* name;
  PngFile spec;
  int color_type;  // expected in the output
  int bit_depth;
};

std::vector<ReductionCase> reduction_cases() {
  std::vector<ReductionCase> cases;
  cases.push_back({"photo RGB stays RGB", image8(64, 48, 2, 3, smooth), 2, 8});
  // Every alpha sample is 255, so alpha carries nothing and RGB holds the same pixels.
  cases.push_back({"opaque RGBA loses its alpha",
                   image8(64, 48, 6, 4,
                          [](uint32_t x, uint32_t y, unsigned c) {
                            return c == 3 ? uint8_t{255} : smooth(x, y, c);
                          }),
                   2, 8});
  cases.push_back({"varying alpha stays RGBA", image8(64, 48, 6, 4, smooth), 6, 8});
  // All three channels take channel 0's value, so every pixel is a grey.
  cases.push_back(
      {"grey RGB becomes grey",
       image8(64, 48, 2, 3, [](uint32_t x, uint32_t y, unsigned) { return smooth(x, y, 0); }), 0,
       8});
  cases.push_back({"grey with alpha",
                   image8(64, 48, 6, 4,
                          [](uint32_t x, uint32_t y, unsigned c) {
                            // Alpha is x * 4, at most 252 for x < 64, so it varies and must stay,
                            // while the colour is grey: grey with alpha, type 4.
                            return c == 3 ? static_cast<uint8_t>(x * 4) : smooth(x, y, 0);
                          }),
                   4, 8});
  cases.push_back({"black and white become one bit",
                   image8(40, 30, 2, 3,
                          [](uint32_t x, uint32_t y, unsigned) {
                            // Only 0 and 255 appear, in blocks 3 pixels wide and 5 tall, which
                            // 1-bit grey holds exactly.
                            return ((x / 3 + y / 5) & 1) ? uint8_t{255} : uint8_t{0};
                          }),
                   0, 1});
  cases.push_back({"greys in steps of 17 become four bits",
                   image8(40, 30, 2, 3,
                          [](uint32_t x, uint32_t y, unsigned) {
                            // ((x + y) % 16) * 17 yields the 16 values 0, 17, ..., 255, exactly
                            // the 8-bit forms of the 4-bit greys.
                            return static_cast<uint8_t>(((x + y) % 16) * 17);
                          }),
                   0, 4});
  // Colours scattered at random, so the palette's one byte per pixel beats filtering RGB.
  cases.push_back({"twelve colours become a 4-bit palette",
                   image8(40, 30, 2, 3,
                          [](uint32_t x, uint32_t y, unsigned c) {
                            // noise % 12 picks one of 12 colours, and adding c * 7 per channel
                            // keeps them from being grey; 12 entries fit a 4-bit palette of 16.
                            return static_cast<uint8_t>((noise(x, y, 0) % 12) * 20 + c * 7);
                          }),
                   3, 4});
  cases.push_back({"200 translucent colours become an 8-bit palette",
                   image8(50, 40, 6, 4,
                          [](uint32_t x, uint32_t y, unsigned c) {
                            // Alpha equals the index, so each of at most 200 indices is its own
                            // colour, more than 16 but within 256 palette entries; i * (c + 1) may
                            // wrap, which is harmless since alpha already tells them apart.
                            const unsigned i = noise(x, y, 0) % 200;
                            return static_cast<uint8_t>(c == 3 ? i : i * (c + 1));
                          }),
                   3, 8});
  // Many colours, and every transparent pixel shares one colour no opaque pixel has: RGB with
  // a tRNS key.
  cases.push_back({"one transparent colour becomes a tRNS key",
                   image8(64, 48, 6, 4,
                          [](uint32_t x, uint32_t y, unsigned c) {
                            // Holes are every ninth column, fully transparent over (1, 1, 1);
                            // opaque samples are ORed with 2, so none can equal 1 and the key
                            // colour never marks an opaque pixel.
                            const bool hole = (x % 9) == 0;
                            if (c == 3) return hole ? uint8_t{0} : uint8_t{255};
                            if (hole) return uint8_t{1};
                            return static_cast<uint8_t>(smooth(x, y, c) | 2);
                          }),
                   2, 8});
  // The colours under fully transparent pixels differ, so they must all be kept.
  cases.push_back({"varied colours under transparency keep the alpha",
                   image8(64, 48, 6, 4,
                          [](uint32_t x, uint32_t y, unsigned c) {
                            if (c == 3) return (x % 9) == 0 ? uint8_t{0} : uint8_t{255};
                            return smooth(x, y, c);
                          }),
                   6, 8});
  return cases;
}

// For each case the pixels must survive, the output's IHDR must name the expected mode, and the
// result may not be larger than the input.
TEST(PngOptimizer, ReducesLosslesslyToTheSmallestColorMode) {
  for (const ReductionCase& c : reduction_cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> input = make_png(c.spec);
    auto output = optimize_png(input);
    ASSERT_TRUE(output.ok()) << output.error().message;
    expect_same_image(input, *output);
    EXPECT_EQ(test::png_color_type_and_depth(*output), std::make_pair(c.color_type, c.bit_depth));
    EXPECT_LE(output->size(), input.size());
  }
}

// A 16-bit RGB image with w * 3 samples per row, where x counts samples, not pixels. With equal
// bytes each sample is hi * 257, which 8 bits hold exactly; noisy low bytes do not.
PngFile image16(uint32_t w, uint32_t h, bool equal_bytes) {
  PngFile spec = header(w, h, 2, 16);
  for (uint32_t y = 0; y < h; ++y) {
    std::vector<uint8_t> row;
    for (uint32_t x = 0; x < w * 3; ++x) {
      const uint8_t hi = smooth(x, y, 0);
      row.push_back(hi);
      row.push_back(equal_bytes ? hi : noise(x, y, 1));
    }
    spec.rows.push_back(std::move(row));
  }
  return spec;
}

TEST(PngOptimizer, SixteenBitSamplesDropToEightOnlyWhenBothBytesAgree) {
  for (bool equal : {true, false}) {
    SCOPED_TRACE(equal ? "equal bytes" : "distinct bytes");
    const std::vector<uint8_t> input = make_png(image16(33, 21, equal));
    auto output = optimize_png(input);
    ASSERT_TRUE(output.ok()) << output.error().message;
    expect_same_image(input, *output);
    EXPECT_EQ(test::png_color_type_and_depth(*output).second, equal ? 8 : 16);
  }
}

TEST(PngOptimizer, ReadsPaletteGreyAndInterlacedInputs) {
  // A 2-bit palette with tRNS, a 1-bit grey and an interlaced RGB image.
  PngFile palette = header(17, 9, 3, 2);
  // Three palette entries but only two tRNS values, so the third colour is opaque.
  palette.palette = {{10, 20, 30}, {200, 100, 0}, {0, 0, 0}};
  palette.trans = {0, 128};
  for (uint32_t y = 0; y < 9; ++y) {
    std::vector<uint8_t> row(5);
    // 17 two-bit pixels take 34 bits, so 5 bytes; pixels fill each byte from the top, e.g. x = 5
    // goes into byte 1 at shift 4.
    for (uint32_t x = 0; x < 17; ++x)
      row[x / 4] |= static_cast<uint8_t>(((x + y) % 3) << (6 - 2 * (x % 4)));
    palette.rows.push_back(row);
  }
  PngFile grey = header(19, 7, 0, 1);
  // 19 one-bit pixels take 3 bytes; in the last, 0x80 sets pixel 16 and the low five bits are
  // padding.
  for (uint32_t y = 0; y < 7; ++y) grey.rows.push_back({0xa5, static_cast<uint8_t>(y * 37), 0x80});
  PngFile interlaced = image8(37, 23, 2, 3, smooth);
  interlaced.interlace = true;

  for (const PngFile* spec : {&palette, &grey, &interlaced}) {
    const std::vector<uint8_t> input = make_png(*spec);
    auto output = optimize_png(input);
    ASSERT_TRUE(output.ok()) << output.error().message;
    expect_same_image(input, *output);
    // Byte 28 is IHDR's interlace method (its data starts at 16), and 0 means none, whatever the
    // input used.
    EXPECT_EQ((*output)[28], 0) << "the output is not interlaced";
  }
}

TEST(PngOptimizer, KeepsColorChunksAndDropsText) {
  PngFile spec = image8(32, 32, 2, 3, smooth);
  spec.chunks = {{"gAMA", {0, 0, 0xb1, 0x8f}}, {"tEXt", {'a', 0, 'b'}}};
  const std::vector<uint8_t> input = make_png(spec);
  auto output = optimize_png(input);
  ASSERT_TRUE(output.ok()) << output.error().message;
  // gAMA is kept and tEXt dropped, and the expected list also fixes the chunk order.
  EXPECT_EQ(test::chunk_types(*output), (std::vector<std::string>{"IHDR", "gAMA", "IDAT", "IEND"}));
}

TEST(PngOptimizer, AnIccProfileKeepsGreyAndColorApart) {
  // A minimal iCCP chunk: name, compression method, a deflated (here empty) profile.
  const std::vector<uint8_t> iccp = {'p', 0, 0, 0x78, 0x9c, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
  PngFile color =
      image8(32, 16, 2, 3, [](uint32_t x, uint32_t y, unsigned) { return smooth(x, y, 0); });
  color.chunks = {{"iCCP", iccp}};
  auto output = optimize_png(make_png(color));
  ASSERT_TRUE(output.ok()) << output.error().message;
  // Every pixel is grey, yet type 2 is expected, unlike the plain grey RGB case, because of the
  // iCCP chunk.
  EXPECT_EQ(test::png_color_type_and_depth(*output).first, 2) << "grey content, colour profile";
  EXPECT_EQ(test::chunk_types(*output)[1], "iCCP");
}

TEST(PngOptimizer, EveryFilterAndDeflaterRoundTrips) {
  // Low bit depths filter over one byte, 16-bit RGBA over eight: each must decode exactly.
  const PngFile rgba = image8(23, 11, 6, 4, smooth);
  const PngFile spec16 = image16(23, 11, false);
  for (const PngFile* spec : {&rgba, &spec16}) {
    auto pixels = decode_png_rgba(make_png(*spec));
    ASSERT_TRUE(pixels.ok());
    // One hand-made mode per image matching its own colour type and depth, so packing and
    // filtering run at 8 and 16 bits without any mode search.
    std::vector<compression::detail::ColorMode> modes(1);
    modes[0].color_type = spec->color_type == 6 ? 6 : 2;
    modes[0].bit_depth = static_cast<uint8_t>(spec->bit_depth);
    for (const compression::detail::ColorMode& mode : modes) {
      const compression::detail::Bytes packed = compression::detail::pack_rows(*pixels, mode);
      for (auto strategy :
           {compression::detail::FilterStrategy::none, compression::detail::FilterStrategy::sub,
            compression::detail::FilterStrategy::up, compression::detail::FilterStrategy::average,
            compression::detail::FilterStrategy::paeth,
            compression::detail::FilterStrategy::min_sum,
            compression::detail::FilterStrategy::entropy}) {
        const auto rows =
            compression::detail::filter_rows(packed, pixels->height, mode.row_bytes(pixels->width),
                                             mode.filter_bytes_per_pixel(), strategy);
        for (auto deflater : {compression::detail::Deflater::libdeflate,
                              compression::detail::Deflater::huffman_only}) {
          SCOPED_TRACE(testing::Message() << "depth " << int{mode.bit_depth} << " strategy "
                                          << int(strategy) << " deflater " << int(deflater));
          auto z = compression::detail::zlib_compress(rows, 12, deflater);
          ASSERT_TRUE(z.has_value());
          // No extra chunks are passed, so the file holds only the mode's header and the
          // compressed rows.
          auto back = decode_png_rgba(
              compression::detail::assemble_png(pixels->width, pixels->height, mode, {}, *z));
          ASSERT_TRUE(back.ok()) << back.error().message;
          EXPECT_TRUE(compression::detail::same_pixels(*pixels, *back));
        }
      }
    }
  }
}

TEST(PngOptimizer, LowDepthPalettesRoundTripAtEveryFilter) {
  // Three colours at 2 bits, with an odd width so the last byte of each row is partly padding.
  const PngFile spec = image8(13, 9, 2, 3, [](uint32_t x, uint32_t y, unsigned c) {
    return static_cast<uint8_t>(((x + 2 * y) % 3) * 90 + c);
  });
  auto pixels = decode_png_rgba(make_png(spec));
  ASSERT_TRUE(pixels.ok());
  const compression::detail::PixelFacts facts = compression::detail::analyse_pixels(*pixels);
  // ColorClass::any gives the candidate modes for these three colours, and each is checked with
  // every trial strategy.
  auto modes =
      compression::detail::lossless_modes(*pixels, facts, compression::detail::ColorClass::any);
  ASSERT_FALSE(modes.empty());
  for (const auto& mode : modes) {
    const compression::detail::Bytes packed = compression::detail::pack_rows(*pixels, mode);
    for (auto strategy : compression::detail::kTrialStrategies) {
      auto z = compression::detail::zlib_compress(
          compression::detail::filter_rows(packed, pixels->height, mode.row_bytes(pixels->width),
                                           mode.filter_bytes_per_pixel(), strategy),
          6);
      ASSERT_TRUE(z.has_value());
      auto back = decode_png_rgba(
          compression::detail::assemble_png(pixels->width, pixels->height, mode, {}, *z));
      ASSERT_TRUE(back.ok()) << back.error().message;
      EXPECT_TRUE(compression::detail::same_pixels(*pixels, *back))
          << "type " << int{mode.color_type} << " depth " << int{mode.bit_depth};
    }
  }
}

TEST(PngOptimizer, LargeImagesAreRankedOnSamplesAndStayExact) {
  // Big enough for both sampled stages (more than 4 MiB of rows).
  const PngFile spec = image8(1500, 1000, 2, 3, smooth);
  const std::vector<uint8_t> input = make_png(spec);
  auto output = optimize_png(input);
  ASSERT_TRUE(output.ok()) << output.error().message;
  expect_same_image(input, *output);
}

TEST(PngOptimizer, ReturnsTheInputWhenNothingIsSmaller) {
  // The first pass's output is fed back in; a second pass must not grow it and must keep the
  // pixels.
  const std::vector<uint8_t> once = *optimize_png(make_png(image8(48, 48, 2, 3, smooth)));
  auto twice = optimize_png(once);
  ASSERT_TRUE(twice.ok());
  EXPECT_LE(twice->size(), once.size());
  expect_same_image(once, *twice);
}

// Takes the file by value so each damaged copy leaves the original intact; at() throws on an
// offset past the end.
std::vector<uint8_t> with_byte(std::vector<uint8_t> png, size_t at, uint8_t value) {
  png.at(at) = value;
  return png;
}

TEST(PngOptimizer, DamagedInputsFailWithoutCrashing) {
  const std::vector<uint8_t> good = make_png(image8(16, 16, 2, 3, smooth));
  const std::vector<uint8_t> truncated(good.begin(),
                                       good.begin() + static_cast<long>(good.size() / 2));
  const std::vector<uint8_t> bad_signature = with_byte(good, 1, 'Q');
  // Byte 29 is the first byte of IHDR's CRC (8 signature + 4 length + 4 type + 13 data); flipping
  // its low bit breaks the check.
  const std::vector<uint8_t> bad_crc = with_byte(good, 29, static_cast<uint8_t>(good[29] ^ 1));
  // IDAT data changed and its CRC fixed: the chunk walk passes, the inflate fails.
  std::vector<uint8_t> bad_stream = good;
  {
    // IHDR takes 4 + 4 + 13 + 4 = 25 bytes after the signature, so IDAT starts here if it follows
    // IHDR directly, which the ASSERT below checks.
    const size_t idat = 8 + 25;
    const uint32_t length = uint32_t{bad_stream[idat]} << 24 |
                            uint32_t{bad_stream[idat + 1]} << 16 |
                            uint32_t{bad_stream[idat + 2]} << 8 | bad_stream[idat + 3];
    // Starting at +10 skips length, type and the two zlib header bytes, so the header stays valid
    // while the deflate data and Adler checksum are overwritten.
    for (size_t i = idat + 10; i < idat + 8 + length; ++i) bad_stream[i] = 0xff;
    ASSERT_EQ(std::string(reinterpret_cast<char*>(&bad_stream[idat + 4]), 4), "IDAT");
    // The CRC covers type and data, length + 4 bytes from the type, and is stored big-endian right
    // after the data.
    const uint32_t crc = static_cast<uint32_t>(
        ::crc32(0, bad_stream.data() + idat + 4, static_cast<unsigned>(length + 4)));
    for (int k = 0; k < 4; ++k)
      bad_stream[idat + 8 + length + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  }
  // A header claiming 100000 x 100000 pixels: refused before any pixel memory is taken.
  std::vector<uint8_t> huge = good;
  // Offsets 16 and 20 hold IHDR's width and height, big-endian.
  for (size_t at : {16u, 20u}) {
    huge[at] = 0;
    huge[at + 1] = 0x01;
    huge[at + 2] = 0x86;
    huge[at + 3] = 0xa0;
  }
  {
    // The IHDR CRC spans the type at 12 and the 13 data bytes, 17 in all, and sits at 29.
    const uint32_t crc = static_cast<uint32_t>(::crc32(0, huge.data() + 12, 17));
    for (int k = 0; k < 4; ++k) huge[29 + k] = static_cast<uint8_t>(crc >> (24 - 8 * k));
  }
  const std::vector<uint8_t> empty;

  const std::vector<const std::vector<uint8_t>*> inputs = {&empty,   &truncated,  &bad_signature,
                                                           &bad_crc, &bad_stream, &huge};
  // Each damaged input, the empty one included, must yield an image_codec error with a message.
  for (const std::vector<uint8_t>* input : inputs) {
    auto output = optimize_png(*input);
    ASSERT_FALSE(output.ok());
    EXPECT_EQ(output.error().kind, ErrorKind::image_codec);
    EXPECT_FALSE(output.error().message.empty());
  }
}

}  // namespace
}  // namespace kiv
