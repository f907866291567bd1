// Output sizes of every resize mode, the rounding and saturation rules, and the factor errors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kiv/resize.hpp"

namespace kiv {
namespace {

// Builds a mode that sets only `px`, the single size used by the width, height, longest_edge and
// shortest_edge rows. Every other field keeps its default.
ResizeMode px_mode(ResizeKind kind, uint32_t px) {
  ResizeMode m;
  m.kind = kind;
  m.px = px;
  return m;
}
// Builds a mode for the box kinds (fit, fill, exact), which read both `width` and `height`.
ResizeMode box_mode(ResizeKind kind, uint32_t width, uint32_t height) {
  ResizeMode m;
  m.kind = kind;
  m.width = width;
  m.height = height;
  return m;
}
// The factor is stored unchecked, so out-of-range and non-finite factors reach `target_dimensions`
// and are rejected there.
ResizeMode scale_mode(float factor) {
  ResizeMode m;
  m.kind = ResizeKind::scale;
  m.factor = factor;
  return m;
}

// One table row: the source size `w`×`h`, the mode, the upscale guard, and the size the call must
// return.
struct SizeCase {
  const char* name;
  uint32_t w, h;
  ResizeMode mode;
  bool no_upscale;
  uint32_t want_w, want_h;
};

TEST(TargetDimensions, SizeTable) {
  // The largest `uint32_t`. Rows using it expect results to saturate at this value rather than
  // wrap.
  constexpr uint32_t kMax = 4294967295u;
  // The scaled side is rounded half away from zero. For example, 3×2 to width 100 gives a height
  // of 2·100/3 = 66.67, so 67. 5×2 to height 1 gives a width of 2.5, so 3. 800×600 with shortest
  // edge 500 gives 800·500/600 = 666.67, so 667. With `no_upscale`, fill and exact clamp each side
  // on its own: 1000×800 to exact 2000×400 keeps width 1000 but takes height 400. A zero size or a
  // tiny factor still yields at least 1×1.
  const SizeCase cases[] = {
      {"width", 1000, 500, px_mode(ResizeKind::width, 300), true, 300, 150},
      {"width rounds 66.67 up", 3, 2, px_mode(ResizeKind::width, 100), false, 100, 67},
      {"width upscale guarded", 3, 2, px_mode(ResizeKind::width, 100), true, 3, 2},
      {"height", 1000, 500, px_mode(ResizeKind::height, 100), true, 200, 100},
      {"width half rounds away from zero", 4, 1, px_mode(ResizeKind::width, 2), true, 2, 1},
      {"height half rounds away from zero", 5, 2, px_mode(ResizeKind::height, 1), true, 3, 1},
      {"width 2.5 rounds to 3", 10, 5, px_mode(ResizeKind::width, 5), true, 5, 3},
      {"longest landscape", 4000, 3000, px_mode(ResizeKind::longest_edge, 1920), true, 1920, 1440},
      {"longest portrait", 3000, 4000, px_mode(ResizeKind::longest_edge, 1920), true, 1440, 1920},
      {"longest square upscale", 1000, 1000, px_mode(ResizeKind::longest_edge, 1920), false, 1920,
       1920},
      {"longest square guarded", 1000, 1000, px_mode(ResizeKind::longest_edge, 1920), true, 1000,
       1000},
      {"shortest square", 800, 800, px_mode(ResizeKind::shortest_edge, 500), true, 500, 500},
      {"shortest landscape", 800, 600, px_mode(ResizeKind::shortest_edge, 500), true, 667, 500},
      {"shortest portrait", 600, 800, px_mode(ResizeKind::shortest_edge, 500), true, 500, 667},
      {"scale half rounds away", 1001, 501, scale_mode(0.5f), true, 501, 251},
      {"scale 10 accepted", 30, 20, scale_mode(10.0f), false, 300, 200},
      {"scale 10 guarded", 30, 20, scale_mode(10.0f), true, 30, 20},
      {"scale tiny gives 1", 30, 20, scale_mode(1e-30f), true, 1, 1},
      {"scale saturates", kMax, kMax, scale_mode(10.0f), false, kMax, kMax},
      {"fit landscape", 4000, 3000, box_mode(ResizeKind::fit, 800, 800), true, 800, 600},
      {"fit height bound", 1000, 500, box_mode(ResizeKind::fit, 4000, 100), true, 200, 100},
      {"fill stretches", 4000, 3000, box_mode(ResizeKind::fill, 1080, 1080), true, 1080, 1080},
      {"exact", 4000, 3000, box_mode(ResizeKind::exact, 10, 7000), false, 10, 7000},
      {"exact guarded per side", 1000, 800, box_mode(ResizeKind::exact, 2000, 400), true, 1000,
       400},
      {"fill guarded per side", 1000, 800, box_mode(ResizeKind::fill, 400, 2000), true, 400, 800},
      {"width 0 gives 1x1", 1000, 500, px_mode(ResizeKind::width, 0), true, 1, 1},
      {"exact 0x0 gives 1x1", 1000, 500, box_mode(ResizeKind::exact, 0, 0), false, 1, 1},
      {"width saturates height", 1, kMax, px_mode(ResizeKind::width, kMax), false, kMax, kMax},
      {"height of a tall strip", 1, kMax, px_mode(ResizeKind::height, 2), true, 1, 2},
  };
  // Each row gets fresh options, so one row's `no_upscale` cannot carry into the next.
  for (const auto& c : cases) {
    ResizeOptions options;
    options.mode = c.mode;
    options.no_upscale = c.no_upscale;
    auto got = target_dimensions(c.w, c.h, options);
    // `ASSERT_TRUE` returns from the whole test on failure. This means `got` is never dereferenced
    // while it holds an error, but the remaining rows are skipped.
    ASSERT_TRUE(got.ok()) << c.name;
    EXPECT_EQ(got->first, c.want_w) << c.name;
    EXPECT_EQ(got->second, c.want_h) << c.name;
  }
}

// With the scale rows above, this table shows which factors are accepted: 10 and 1e-30 pass, while
// zero, negative zero, negatives, anything above 10, infinities and NaN fail. The message prints
// the factor as plain decimal with no exponent and keeps the sign of -0.
TEST(TargetDimensions, BadScaleFactors) {
  const struct {
    float factor;
    const char* text;
  } cases[] = {
      {0.0f, "invalid options: invalid scale factor 0"},
      {-0.0f, "invalid options: invalid scale factor -0"},
      {-1.0f, "invalid options: invalid scale factor -1"},
      {10.5f, "invalid options: invalid scale factor 10.5"},
      {12.0f, "invalid options: invalid scale factor 12"},
      {10.000001f, "invalid options: invalid scale factor 10.000001"},
      {-0.1f, "invalid options: invalid scale factor -0.1"},
      {-1.5e-7f, "invalid options: invalid scale factor -0.00000015"},
      {1e20f, "invalid options: invalid scale factor 100000000000000000000"},
      {std::numeric_limits<float>::infinity(), "invalid options: invalid scale factor inf"},
      {-std::numeric_limits<float>::infinity(), "invalid options: invalid scale factor -inf"},
      {std::numeric_limits<float>::quiet_NaN(), "invalid options: invalid scale factor NaN"},
  };
  for (const auto& c : cases) {
    ResizeOptions options;
    options.mode = scale_mode(c.factor);
    // The 100×100 source is valid, so the only possible failure is the factor.
    auto got = target_dimensions(100, 100, options);
    ASSERT_FALSE(got.ok()) << c.text;
    EXPECT_EQ(got.error().kind, ErrorKind::invalid_options);
    EXPECT_EQ(pipeline_error_message(got.error()), c.text);
  }
}

// The factor -1 would also be rejected. Because the expected text is the source-size message, the
// source check must run before the factor check.
TEST(TargetDimensions, ZeroSourceSideFailsBeforeTheFactorIsChecked) {
  ResizeOptions options;
  options.mode = scale_mode(-1.0f);
  // Covers a zero width, a zero height, and both sides zero.
  for (auto [w, h] : {std::pair{0u, 10u}, std::pair{10u, 0u}, std::pair{0u, 0u}}) {
    auto got = target_dimensions(w, h, options);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(pipeline_error_message(got.error()),
              "invalid options: source dimensions must be > 0");
  }
}

// `scale_factor_text` gives the shortest digits that read back as the same float, written
// positionally. The largest finite float expands to 39 digits. The smallest value here prints with
// 44 zeros after the point before its single 1.
TEST(TargetDimensions, ScaleFactorTextIsShortestPlainDecimal) {
  EXPECT_EQ(scale_factor_text(0.1f), "0.1");
  EXPECT_EQ(scale_factor_text(3.4028235e38f), "340282350000000000000000000000000000000");
  EXPECT_EQ(scale_factor_text(1e-45f), "0.000000000000000000000000000000000000000000001");
  EXPECT_EQ(scale_factor_text(123456.79f), "123456.79");
}

}  // namespace
}  // namespace kiv
