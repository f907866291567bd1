// The output size of every resize mode, with saturating float-to-integer conversions.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "kiv/resize.hpp"

namespace kiv {

namespace {

constexpr uint32_t kMaxSide = 4294967295u;

// Nearest integer with halves away from zero, clamped to 0..4294967295. The clamp comes first:
// converting an out-of-range or NaN double to an integer is undefined.
uint32_t round_side(double x) {
  if (!(x > 0.0)) return 0;
  double r = std::round(x);
  if (r >= 4294967295.0) return kMaxSide;
  return static_cast<uint32_t>(r);
}

// The same in single precision: 4294967040 is the largest float below 2^32, so anything above
// it is at least 2^32 and saturates.
uint32_t round_side_f32(float x) {
  if (!(x > 0.0f)) return 0;
  float r = std::round(x);
  if (r > 4294967040.0f) return kMaxSide;
  return static_cast<uint32_t>(r);
}

}  // namespace

std::string scale_factor_text(float factor) {
  if (std::isnan(factor)) return "NaN";
  if (std::isinf(factor)) return factor < 0 ? "-inf" : "inf";
  // The shortest digits that read back as the same float, then laid out without an exponent.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, factor, std::chars_format::scientific);
  std::string sci(buf, res.ptr);
  std::string out;
  size_t pos = 0;
  if (sci[0] == '-') {
    out += '-';
    pos = 1;
  }
  size_t e = sci.find('e');
  std::string digits;
  for (size_t i = pos; i < e; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  int exponent = std::stoi(sci.substr(e + 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  if (digits == "0") return out + "0";
  // digits d0 d1 d2 ... with the decimal point after d0, shifted by the exponent.
  int point = 1 + exponent;  // digits before the decimal point
  if (point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-point), '0');
    out += digits;
  } else if (static_cast<size_t>(point) >= digits.size()) {
    out += digits;
    out.append(static_cast<size_t>(point) - digits.size(), '0');
  } else {
    out += digits.substr(0, static_cast<size_t>(point));
    out += '.';
    out += digits.substr(static_cast<size_t>(point));
  }
  return out;
}

PResult<std::pair<uint32_t, uint32_t>> target_dimensions(uint32_t width, uint32_t height,
                                                         const ResizeOptions& options) {
  if (width == 0 || height == 0) {
    return PipelineError::invalid_options("source dimensions must be > 0");
  }
  const double w = width;
  const double h = height;
  const double aspect = w / h;
  const ResizeMode& mode = options.mode;
  uint32_t out_w = 0;
  uint32_t out_h = 0;
  auto by_width = [&](uint32_t px) {
    out_w = px;
    out_h = round_side(px / aspect);
  };
  auto by_height = [&](uint32_t px) {
    out_w = round_side(aspect * px);
    out_h = px;
  };
  switch (mode.kind) {
    case ResizeKind::width:
      by_width(mode.px);
      break;
    case ResizeKind::height:
      by_height(mode.px);
      break;
    case ResizeKind::longest_edge:
      if (width < height)
        by_height(mode.px);
      else
        by_width(mode.px);
      break;
    case ResizeKind::shortest_edge:
      if (width > height)
        by_height(mode.px);
      else
        by_width(mode.px);
      break;
    case ResizeKind::scale: {
      const float f = mode.factor;
      if (!(f > 0.0f && f <= 10.0f)) {
        return PipelineError::invalid_options("invalid scale factor " + scale_factor_text(f));
      }
      out_w = round_side_f32(static_cast<float>(width) * f);
      out_h = round_side_f32(static_cast<float>(height) * f);
      break;
    }
    case ResizeKind::exact:
    case ResizeKind::fill:
      out_w = mode.width;
      out_h = mode.height;
      break;
    case ResizeKind::fit: {
      const double s = std::min(mode.width / w, mode.height / h);
      out_w = round_side(w * s);
      out_h = round_side(h * s);
      break;
    }
  }
  if (options.no_upscale) {
    out_w = std::min(out_w, width);
    out_h = std::min(out_h, height);
  }
  return std::pair{std::max(out_w, 1u), std::max(out_h, 1u)};
}

}  // namespace kiv
