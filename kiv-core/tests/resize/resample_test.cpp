// The resampler's pictures: flat areas, ramps, alpha handling, nearest neighbour, layouts, the
// buffer limit, and agreement with a straightforward floating-point convolution.
#include <gtest/gtest.h>
#include <hwy/targets.h>
#include <tbb/task_arena.h>

#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "kiv/resize.hpp"

namespace kiv {
namespace {

constexpr ResizeFilter kConvolutions[] = {ResizeFilter::bilinear, ResizeFilter::hamming,
                                          ResizeFilter::catmull_rom, ResizeFilter::mitchell,
                                          ResizeFilter::lanczos3};
constexpr ResizeFilter kAllFilters[] = {ResizeFilter::nearest,  ResizeFilter::bilinear,
                                        ResizeFilter::hamming,  ResizeFilter::catmull_rom,
                                        ResizeFilter::mitchell, ResizeFilter::lanczos3};

std::string filter_name(ResizeFilter f) {
  switch (f) {
    case ResizeFilter::nearest:
      return "nearest";
    case ResizeFilter::bilinear:
      return "bilinear";
    case ResizeFilter::hamming:
      return "hamming";
    case ResizeFilter::catmull_rom:
      return "catmull-rom";
    case ResizeFilter::mitchell:
      return "mitchell";
    case ResizeFilter::lanczos3:
      return "lanczos3";
  }
  return "?";
}

Image must(PResult<Image> r) {
  if (!r) ADD_FAILURE() << pipeline_error_message(r.error());
  return r ? std::move(r).value() : Image{};
}

ResizeOptions exact(uint32_t w, uint32_t h, ResizeFilter filter) {
  ResizeOptions o;
  o.mode.kind = ResizeKind::exact;
  o.mode.width = w;
  o.mode.height = h;
  o.filter = filter;
  o.no_upscale = false;
  return o;
}

Image random_image(uint32_t w, uint32_t h, PixelLayout layout, unsigned seed) {
  Image img = *Image::create(w, h, layout);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < img.pixels.size(); ++i) img.pixels.data()[i] = static_cast<uint8_t>(rng());
  return img;
}

// --- An independent reference: separable convolution in double precision. ---

double ref_kernel(ResizeFilter f, double x) {
  auto sinc = [](double v) {
    return v == 0 ? 1.0 : std::sin(std::numbers::pi * v) / (std::numbers::pi * v);
  };
  const double t = std::abs(x);
  switch (f) {
    case ResizeFilter::bilinear:
      return std::max(0.0, 1 - t);
    case ResizeFilter::hamming:
      return t < 1 ? sinc(x) * (0.54 + 0.46 * std::cos(std::numbers::pi * x)) : 0;
    case ResizeFilter::catmull_rom:
      return t < 1   ? 1.5 * t * t * t - 2.5 * t * t + 1
             : t < 2 ? -0.5 * (t * t * t - 5 * t * t + 8 * t - 4)
                     : 0;
    case ResizeFilter::mitchell:
      return t < 1   ? 7.0 / 6 * t * t * t - 2 * t * t + 8.0 / 9
             : t < 2 ? -7.0 / 18 * t * t * t + 2 * t * t - 10.0 / 3 * t + 16.0 / 9
                     : 0;
    case ResizeFilter::lanczos3:
      return t < 3 ? sinc(x) * sinc(x / 3) : 0;
    default:
      return 0;
  }
}

// weights[i][x] for every output i and source x, normalised.
std::vector<std::vector<double>> ref_weights(uint32_t in, uint32_t out, ResizeFilter f) {
  const double scale = double(in) / out;
  const double stretch = std::max(scale, 1.0);
  std::vector<std::vector<double>> w(out, std::vector<double>(in, 0.0));
  for (uint32_t i = 0; i < out; ++i) {
    const double center = (i + 0.5) * scale;
    double sum = 0;
    for (uint32_t x = 0; x < in; ++x) sum += w[i][x] = ref_kernel(f, (x + 0.5 - center) / stretch);
    for (auto& v : w[i]) v /= sum;
  }
  return w;
}

// Per channel, premultiplied for RGBA; results rounded and clamped like the 8-bit output.
std::vector<double> ref_resample(const Image& src, uint32_t ow, uint32_t oh, ResizeFilter f) {
  const unsigned ch = channel_count(src.layout);
  const bool alpha = ch == 4;
  std::vector<double> pre(size_t{src.width} * src.height * ch);
  for (size_t p = 0; p < size_t{src.width} * src.height; ++p) {
    const uint8_t* s = src.pixels.data() + p * ch;
    for (unsigned c = 0; c < ch; ++c) {
      pre[p * ch + c] = (alpha && c < 3) ? s[c] * (s[3] / 255.0) : s[c];
    }
  }
  const auto wx = ref_weights(src.width, ow, f);
  const auto wy = ref_weights(src.height, oh, f);
  std::vector<double> mid(size_t{ow} * src.height * ch, 0.0);
  for (uint32_t y = 0; y < src.height; ++y)
    for (uint32_t i = 0; i < ow; ++i)
      for (uint32_t x = 0; x < src.width; ++x)
        for (unsigned c = 0; c < ch; ++c)
          mid[(size_t{y} * ow + i) * ch + c] +=
              wx[i][x] * pre[(size_t{y} * src.width + x) * ch + c];
  std::vector<double> out(size_t{ow} * oh * ch, 0.0);
  for (uint32_t j = 0; j < oh; ++j)
    for (uint32_t y = 0; y < src.height; ++y)
      for (uint32_t i = 0; i < ow; ++i)
        for (unsigned c = 0; c < ch; ++c)
          out[(size_t{j} * ow + i) * ch + c] += wy[j][y] * mid[(size_t{y} * ow + i) * ch + c];
  if (alpha) {
    for (size_t p = 0; p < size_t{ow} * oh; ++p) {
      double* o = out.data() + p * 4;
      for (int c = 0; c < 3; ++c) o[c] = o[3] > 0 ? o[c] * 255.0 / o[3] : 0;
    }
  }
  for (auto& v : out) v = std::clamp(std::round(v), 0.0, 255.0);
  return out;
}

// Runs body once for every instruction set the resampler was built for that this machine runs.
template <class Body>
void for_each_instruction_set(const Body& body) {
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    hwy::SetSupportedTargetsForTest(target);
    SCOPED_TRACE(hwy::TargetName(target));
    body();
  }
  hwy::SetSupportedTargetsForTest(0);
}

TEST(Resample, AgreesWithFloatingPointConvolution) {
  const struct {
    uint32_t sw, sh, dw, dh;
  } sizes[] = {
      {37, 23, 11, 7},    // shrink both ways, odd sizes
      {9, 5, 31, 17},     // enlarge both ways
      {40, 6, 13, 21},    // shrink one axis, enlarge the other
      {1, 9, 5, 4},       // a one-pixel-wide source
      {64, 3, 1, 1},      // everything into one pixel
      {300, 2, 7, 2},     // a strong shrink, rows unchanged
      {19, 29, 19, 10},   // columns unchanged
      {3, 400, 2, 3},     // a tall strip squeezed: very wide vertical windows
      {20, 200, 9, 61},   // enough rows for the intermediate rows to be reused
      {1100, 9, 333, 4},  // wide enough for the columns to be done in several runs
      {700, 3, 1500, 2},  // the same when enlarging, with outputs centred on source pixels
      {3, 700, 2, 1500},  // and down the rows
  };
  for_each_instruction_set([&] {
    for (PixelLayout layout : {PixelLayout::rgb8, PixelLayout::rgba8}) {
      for (ResizeFilter f : kConvolutions) {
        for (const auto& s : sizes) {
          const Image src = random_image(s.sw, s.sh, layout, s.sw * 131 + s.dw);
          const Image got = must(resample(src, s.dw, s.dh, f));
          ASSERT_EQ(got.layout, layout);
          ASSERT_EQ(got.width, s.dw);
          ASSERT_EQ(got.height, s.dh);
          const auto want = ref_resample(src, s.dw, s.dh, f);
          const unsigned ch = channel_count(layout);
          int worst = 0;
          for (size_t p = 0; p < size_t{s.dw} * s.dh; ++p) {
            for (unsigned c = 0; c < ch; ++c) {
              // A colour divided by a small alpha magnifies the fixed-point error; compare
              // colours only where the pixel is visible enough for them to matter.
              if (ch == 4 && c < 3 && want[p * 4 + 3] < 32) continue;
              const int d = std::abs(got.pixels.data()[p * ch + c] - int(want[p * ch + c]));
              worst = std::max(worst, d);
            }
          }
          EXPECT_LE(worst, 1) << filter_name(f) << " " << s.sw << "x" << s.sh << " -> " << s.dw
                              << "x" << s.dh << (ch == 4 ? " rgba" : " rgb");
        }
      }
    }
  });
}

TEST(Resample, RandomSizesAgreeWithFloatingPointConvolution) {
  std::mt19937 rng(2024);
  auto side = [&] { return 1 + static_cast<uint32_t>(rng() % 70); };
  for (int round = 0; round < 150; ++round) {
    const uint32_t sw = side(), sh = side(), dw = side(), dh = side();
    const PixelLayout layout = round % 2 ? PixelLayout::rgba8 : PixelLayout::rgb8;
    const ResizeFilter f = kConvolutions[round % 5];
    const Image src = random_image(sw, sh, layout, static_cast<unsigned>(round));
    const Image got = must(resample(src, dw, dh, f));
    const auto want = ref_resample(src, dw, dh, f);
    const unsigned ch = channel_count(layout);
    for (size_t p = 0; p < size_t{dw} * dh; ++p) {
      for (unsigned c = 0; c < ch; ++c) {
        if (ch == 4 && c < 3 && want[p * 4 + 3] < 32) continue;
        ASSERT_LE(std::abs(got.pixels.data()[p * ch + c] - int(want[p * ch + c])), 1)
            << filter_name(f) << " " << sw << "x" << sh << " -> " << dw << "x" << dh << " pixel "
            << p << " channel " << c;
      }
    }
  }
}

TEST(Resample, FlatImagesStayFlat) {
  const std::pair<uint32_t, uint32_t> targets[] = {{13, 7}, {1, 1}, {100, 3}, {29, 61}};
  for_each_instruction_set([&] {
    for (ResizeFilter f : kAllFilters) {
      for (auto [w, h] : targets) {
        const Image rgb = must(resample(test::solid_rgb(24, 18, {12, 200, 77}), w, h, f));
        for (size_t i = 0; i < rgb.pixels.size(); i += 3) {
          ASSERT_EQ(rgb.pixels.data()[i], 12) << filter_name(f);
          ASSERT_EQ(rgb.pixels.data()[i + 1], 200) << filter_name(f);
          ASSERT_EQ(rgb.pixels.data()[i + 2], 77) << filter_name(f);
        }
        for (uint8_t alpha : {uint8_t{255}, uint8_t{180}, uint8_t{37}}) {
          const Image rgba =
              must(resample(test::solid_rgba(24, 18, {12, 200, 77, alpha}), w, h, f));
          for (size_t i = 0; i < rgba.pixels.size(); i += 4) {
            const uint8_t* p = rgba.pixels.data() + i;
            ASSERT_EQ((std::array<int, 4>{p[0], p[1], p[2], p[3]}),
                      (std::array<int, 4>{12, 200, 77, alpha}))
                << filter_name(f) << " alpha " << int(alpha) << " -> " << w << "x" << h;
          }
        }
      }
    }
  });
}

TEST(Resample, HalvingARampGivesThePairMeans) {
  // v(x) = 3x + 10 along x; every symmetric kernel maps a ramp to its value at the centre,
  // which for a 2x shrink is the mean of the two source pixels. Outputs near the edges see a
  // cut-off window and are left out.
  constexpr uint32_t kW = 80;
  Image src = *Image::create(kW, 4, PixelLayout::rgb8);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < kW; ++x)
      for (int c = 0; c < 3; ++c) src.row(y)[x * 3 + c] = static_cast<uint8_t>(3 * x + 10);
  for (ResizeFilter f : kConvolutions) {
    const Image out = must(resample(src, kW / 2, 2, f));
    for (uint32_t i = 4; i < kW / 2 - 4; ++i) {
      const double mean = ((3.0 * 2 * i + 10) + (3.0 * (2 * i + 1) + 10)) / 2;
      for (uint32_t y = 0; y < 2; ++y) {
        EXPECT_NEAR(out.row(y)[i * 3], mean, 1.0) << filter_name(f) << " at " << i;
      }
    }
  }
}

TEST(Resample, TransparentColorDoesNotBleed) {
  // Opaque red next to fully transparent green, in a checkerboard of 2x2 cells.
  Image src = *Image::create(16, 12, PixelLayout::rgba8);
  for (uint32_t y = 0; y < 12; ++y)
    for (uint32_t x = 0; x < 16; ++x) {
      const bool red = ((x / 2) + (y / 2)) % 2 == 0;
      const uint8_t on = red ? 255 : 0;
      const uint8_t px[4] = {on, static_cast<uint8_t>(255 - on), 0, on};
      std::memcpy(src.row(y) + x * 4, px, 4);
    }
  for (ResizeFilter f : kAllFilters) {
    for (auto [w, h] : {std::pair{7u, 5u}, std::pair{37u, 29u}}) {
      const Image out = must(resample(src, w, h, f));
      for (size_t i = 0; i < out.pixels.size(); i += 4) {
        const uint8_t* p = out.pixels.data() + i;
        if (p[3] == 0) continue;
        ASSERT_EQ(p[1], 0) << filter_name(f) << ": green bled into pixel " << i / 4;
        ASSERT_EQ(p[0], 255) << filter_name(f) << ": red darkened at pixel " << i / 4;
      }
    }
  }
}

TEST(Resample, NearestTakesThePixelUnderEachCentre) {
  // Each pixel's value names its position, so the output shows which pixel was taken.
  Image src = *Image::create(10, 3, PixelLayout::rgba8);
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 10; ++x) {
      // Alpha 0 in the middle row: nearest neighbour copies pixels as they are.
      const uint8_t px[4] = {static_cast<uint8_t>(x), static_cast<uint8_t>(y), 99,
                             static_cast<uint8_t>(y == 1 ? 0 : 255)};
      std::memcpy(src.row(y) + x * 4, px, 4);
    }
  // 10 -> 4: centres 1.25, 3.75, 6.25, 8.75; 3 -> 7: centres 0.21,
  // 0.64, 1.07, 1.5, 1.93, 2.36, 2.79.
  const Image out = must(resample(src, 4, 7, ResizeFilter::nearest));
  const uint8_t want_x[4] = {1, 3, 6, 8};
  const uint8_t want_y[7] = {0, 0, 1, 1, 1, 2, 2};
  for (uint32_t y = 0; y < 7; ++y)
    for (uint32_t x = 0; x < 4; ++x) {
      const uint8_t* p = out.row(y) + x * 4;
      EXPECT_EQ(p[0], want_x[x]);
      EXPECT_EQ(p[1], want_y[y]);
      EXPECT_EQ(p[2], 99);
      EXPECT_EQ(p[3], want_y[y] == 1 ? 0 : 255);
    }
  // RGB as well.
  Image rgb = *Image::create(10, 1, PixelLayout::rgb8);
  for (uint32_t x = 0; x < 10; ++x) {
    const uint8_t px[3] = {static_cast<uint8_t>(x), 7, static_cast<uint8_t>(200 - x)};
    std::memcpy(rgb.row(0) + x * 3, px, 3);
  }
  const Image out3 = must(resample(rgb, 4, 1, ResizeFilter::nearest));
  for (uint32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(out3.row(0)[x * 3], want_x[x]);
    EXPECT_EQ(out3.row(0)[x * 3 + 1], 7);
    EXPECT_EQ(out3.row(0)[x * 3 + 2], 200 - want_x[x]);
  }
}

TEST(Resample, SplitRunsGiveTheSameBytesAsOneThread) {
  // Big enough to be split over the pool when called from outside an arena.
  const Image src = random_image(3000, 2000, PixelLayout::rgba8, 7);
  for (ResizeFilter f : {ResizeFilter::lanczos3, ResizeFilter::bilinear, ResizeFilter::nearest}) {
    const Image split = must(resample(src, 1100, 700, f));
    Image serial;
    tbb::task_arena one(1);
    one.execute([&] { serial = must(resample(src, 1100, 700, f)); });
    ASSERT_EQ(split.pixels.size(), serial.pixels.size());
    EXPECT_EQ(std::memcmp(split.pixels.data(), serial.pixels.data(), split.pixels.size()), 0)
        << filter_name(f);
  }
}

TEST(Resample, RefusesWhatItCannotDo) {
  const Image grey = *Image::create(4, 4, PixelLayout::l8);
  auto r = resample(grey, 2, 2, ResizeFilter::lanczos3);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()),
            "resize failed: the resampler takes only RGB8 and RGBA8 images");
  auto z = resample(test::solid_rgb(4, 4, {1, 2, 3}), 0, 2, ResizeFilter::lanczos3);
  ASSERT_FALSE(z.ok());
  EXPECT_EQ(pipeline_error_message(z.error()), "resize failed: cannot resample 4 x 4 to 0 x 2");
}

TEST(ResizeImage, DestinationsAboveTheLimitFailAndTheProgramGoesOn) {
  const Image src = test::solid_rgb(10, 10, {1, 2, 3});
  auto big = resize_image(src, exact(100000, 100000, ResizeFilter::lanczos3));
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().kind, ErrorKind::resize_failed);
  EXPECT_EQ(pipeline_error_message(big.error()),
            "resize failed: the 100000 x 100000 destination would exceed the 1073741824-byte "
            "buffer limit");
  auto nearest = resize_image(src, exact(4294967295u, 4294967295u, ResizeFilter::nearest));
  ASSERT_FALSE(nearest.ok());
  EXPECT_EQ(nearest.error().kind, ErrorKind::resize_failed);
  // A destination within the limit whose weight table would not be: a very wide strip.
  auto strip = resize_image(src, exact(300000000, 1, ResizeFilter::lanczos3));
  ASSERT_FALSE(strip.ok());
  EXPECT_EQ(pipeline_error_message(strip.error()),
            "resize failed: cannot allocate the weight tables for a 300000000 x 1 resize");
  // And the next resize works.
  EXPECT_TRUE(resize_image(src, exact(5, 5, ResizeFilter::lanczos3)).ok());
}

#if !defined( \
    __SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs an unlimited address space
// With the address space capped just above what the process uses, a destination inside the
// buffer limit still cannot be had: the resize reports it and the process carries on.
void resize_with_too_little_memory() {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + (256u << 20);
  const rlimit rl{limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &rl) != 0) std::exit(2);
  const Image src = test::solid_rgb(10, 10, {1, 2, 3});
  auto big = resize_image(src, exact(17000, 17000, ResizeFilter::nearest));
  if (big.ok()) std::exit(3);
  std::fprintf(stderr, "%s\n", pipeline_error_message(big.error()).c_str());
  if (!resize_image(src, exact(5, 5, ResizeFilter::lanczos3)).ok()) std::exit(4);
  std::exit(0);
}

TEST(ResizeImage, AFailedAllocationIsAnErrorAndTheProgramGoesOn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(resize_with_too_little_memory(), testing::ExitedWithCode(0),
              "resize failed: cannot allocate 867000000 bytes for the 17000 x 17000 destination");
}
#endif

TEST(ResizeImage, LayoutsAfterResizing) {
  const struct {
    PixelLayout in;
    PixelLayout resized;
  } cases[] = {
      {PixelLayout::l8, PixelLayout::rgb8},     {PixelLayout::la8, PixelLayout::rgba8},
      {PixelLayout::rgb8, PixelLayout::rgb8},   {PixelLayout::rgba8, PixelLayout::rgba8},
      {PixelLayout::l16, PixelLayout::rgb8},    {PixelLayout::la16, PixelLayout::rgba8},
      {PixelLayout::rgb16, PixelLayout::rgb8},  {PixelLayout::rgba16, PixelLayout::rgba8},
      {PixelLayout::rgb32f, PixelLayout::rgb8}, {PixelLayout::rgba32f, PixelLayout::rgba8},
  };
  for (const auto& c : cases) {
    const Image src = test::gradient(12, 8, c.in);
    // Same size: a copy in the source's own layout, byte for byte.
    const Image same = must(resize_image(src, exact(12, 8, ResizeFilter::lanczos3)));
    EXPECT_EQ(same.layout, c.in);
    ASSERT_EQ(same.pixels.size(), src.pixels.size());
    EXPECT_EQ(std::memcmp(same.pixels.data(), src.pixels.data(), src.pixels.size()), 0);
    // Another size: 8-bit RGB or RGBA.
    const Image resized = must(resize_image(src, exact(6, 4, ResizeFilter::lanczos3)));
    EXPECT_EQ(resized.layout, c.resized);
    EXPECT_EQ(resized.width, 6u);
    EXPECT_EQ(resized.height, 4u);
  }
  // A grey picture stays grey in colour: the three channels are equal.
  const Image grey = must(
      resize_image(test::gradient(12, 8, PixelLayout::l8), exact(5, 3, ResizeFilter::mitchell)));
  for (size_t i = 0; i < grey.pixels.size(); i += 3) {
    EXPECT_EQ(grey.pixels.data()[i], grey.pixels.data()[i + 1]);
    EXPECT_EQ(grey.pixels.data()[i], grey.pixels.data()[i + 2]);
  }
}

TEST(ResizeImage, EveryLayoutScalesAsIfWidenedFirst) {
  // Layouts other than RGB8 and RGBA8 are scaled row by row as they are stored; the result is
  // what widening the whole image first (to_rgb8, or to_rgba8 with alpha) and resampling gives,
  // byte for byte. Random bytes make every kind of sample: for floats also NaN, negative, huge.
  const PixelLayout layouts[] = {PixelLayout::l8,     PixelLayout::la8,    PixelLayout::l16,
                                 PixelLayout::la16,   PixelLayout::rgb16,  PixelLayout::rgba16,
                                 PixelLayout::rgb32f, PixelLayout::rgba32f};
  const struct {
    uint32_t sw, sh, dw, dh;
  } sizes[] = {
      {37, 23, 11, 7},       // down
      {9, 5, 31, 17},        // up
      {40, 3, 13, 9},        // down across, up down the side
      {1500, 1000, 97, 61},  // large enough to be split over the pool
  };
  for (PixelLayout layout : layouts) {
    for (const auto& s : sizes) {
      const Image src = random_image(s.sw, s.sh, layout, s.sw + static_cast<unsigned>(layout));
      const Image wide = must(has_alpha(layout) ? to_rgba8(src) : to_rgb8(src));
      for (ResizeFilter f : kAllFilters) {
        SCOPED_TRACE(::testing::Message()
                     << "layout " << static_cast<int>(layout) << " " << s.sw << "x" << s.sh
                     << " to " << s.dw << "x" << s.dh << " " << filter_name(f));
        const Image got = must(resize_image(src, exact(s.dw, s.dh, f)));
        const Image want = must(resample(wide, s.dw, s.dh, f));
        ASSERT_EQ(got.layout, want.layout);
        ASSERT_EQ(got.pixels.size(), want.pixels.size());
        EXPECT_EQ(std::memcmp(got.pixels.data(), want.pixels.data(), got.pixels.size()), 0);
      }
    }
  }
}

#if !defined( \
    __SANITIZE_ADDRESS__)  // the sanitizer's shadow memory needs an unlimited address space
// With the address space capped a little above what the process maps with a 16 MiB grey image
// (and the 32 MiB 16-bit one) alive, reducing them works: no widened copy of the whole source
// (48 MiB of RGB8) is ever made, only rows.
void reduce_grey_with_little_memory() {
  const Image grey = random_image(4096, 4096, PixelLayout::l8, 1);
  const Image deep = random_image(4096, 4096, PixelLayout::l16, 2);
  // Once unlimited, so the pool's threads and their heaps exist before the cap.
  for (const Image* src : {&grey, &deep}) {
    if (!resize_image(*src, exact(64, 64, ResizeFilter::bilinear)).ok()) std::exit(2);
  }
  kiv::test::cap_address_space(24u << 20);
  for (const Image* src : {&grey, &deep}) {
    for (ResizeFilter f : {ResizeFilter::bilinear, ResizeFilter::lanczos3, ResizeFilter::nearest}) {
      auto small = resize_image(*src, exact(64, 64, f));
      if (!small.ok()) {
        std::fprintf(stderr, "%s\n", pipeline_error_message(small.error()).c_str());
        std::exit(3);
      }
    }
  }
  std::exit(0);
}

TEST(ResizeImage, AGreyImageIsReducedWithoutAWideCopyOfIt) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(reduce_grey_with_little_memory(), testing::ExitedWithCode(0), "");
}
#endif

TEST(ResizeImage, OptionsErrorsPassThrough) {
  ResizeOptions o;
  o.mode.kind = ResizeKind::scale;
  o.mode.factor = 11.0f;
  auto r = resize_image(test::solid_rgb(4, 4, {0, 0, 0}), o);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()), "invalid options: invalid scale factor 11");
}

}  // namespace
}  // namespace kiv
