// The five convolution kernels and the normalised fixed-point weights of an axis.
#include "resize/filters.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiv::resize::detail {

namespace {

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double px = std::numbers::pi * x;
  return std::sin(px) / px;
}

// Shrinking by f stretches the kernel by f; enlarging keeps it as it is.
double stretch(uint32_t in, uint32_t out) { return std::max(static_cast<double>(in) / out, 1.0); }

// The widest window of any output: 2 * support * stretch source pixels, plus one for the
// rounding of its ends and one for starting it at an even position.
size_t max_window(uint32_t in, uint32_t out, ResizeFilter filter) {
  const double span = 2.0 * kernel_support(filter) * stretch(in, out);
  const double taps = std::min(std::ceil(span) + 3.0, static_cast<double>(in) + 2.0);
  return static_cast<size_t>(taps);
}

}  // namespace

double kernel_support(ResizeFilter filter) {
  switch (filter) {
    case ResizeFilter::bilinear:
    case ResizeFilter::hamming:
      return 1.0;
    case ResizeFilter::catmull_rom:
    case ResizeFilter::mitchell:
      return 2.0;
    case ResizeFilter::lanczos3:
      return 3.0;
    case ResizeFilter::nearest:
      break;
  }
  return 0.5;
}

double kernel_value(ResizeFilter filter, double x) {
  const double t = std::abs(x);
  switch (filter) {
    case ResizeFilter::bilinear:
      return t < 1.0 ? 1.0 - t : 0.0;
    case ResizeFilter::hamming:
      return t < 1.0 ? sinc(x) * (0.54 + 0.46 * std::cos(std::numbers::pi * x)) : 0.0;
    case ResizeFilter::catmull_rom:
      if (t < 1.0) return 1.5 * t * t * t - 2.5 * t * t + 1.0;
      if (t < 2.0) return -0.5 * (t * t * t - 5.0 * t * t + 8.0 * t - 4.0);
      return 0.0;
    case ResizeFilter::mitchell:
      if (t < 1.0) return (7.0 / 6.0) * t * t * t - 2.0 * t * t + 8.0 / 9.0;
      if (t < 2.0) return -(7.0 / 18.0) * t * t * t + 2.0 * t * t - (10.0 / 3.0) * t + 16.0 / 9.0;
      return 0.0;
    case ResizeFilter::lanczos3: {
      if (t >= 3.0) return 0.0;
      if (t == 0.0) return 1.0;
      // One sine for both factors: sin(3a) = sin(a) (3 - 4 sin(a)^2) with a = pi x / 3.
      const double a = std::numbers::pi * x / 3.0;
      const double s = std::sin(a);
      return s * (3.0 - 4.0 * s * s) * s / (3.0 * a * a);
    }
    case ResizeFilter::nearest:
      break;
  }
  return t < 0.5 ? 1.0 : 0.0;
}

void kernel_values(ResizeFilter filter, double x0, double step, size_t n, double* out) {
  if (filter != ResizeFilter::lanczos3 && filter != ResizeFilter::hamming) {
    for (size_t k = 0; k < n; ++k)
      out[k] = kernel_value(filter, x0 + static_cast<double>(k) * step);
    return;
  }
  // The sines of evenly spaced angles by rotation: one sine and one cosine per call.
  const bool lanczos = filter == ResizeFilter::lanczos3;
  const double scale = lanczos ? std::numbers::pi / 3.0 : std::numbers::pi;
  const double a0 = x0 * scale;
  const double da = step * scale;
  double s = std::sin(a0), c = std::cos(a0);
  const double sd = std::sin(da), cd = std::cos(da);
  const double limit = lanczos ? 3.0 : 1.0;
  for (size_t k = 0; k < n; ++k) {
    const double x = x0 + static_cast<double>(k) * step;
    const double a = a0 + static_cast<double>(k) * da;
    if (std::abs(x) >= limit) {
      out[k] = 0.0;
    } else if (std::abs(a) < 1e-9) {
      out[k] = 1.0;
    } else if (lanczos) {
      // sinc(x) sinc(x / 3) = sin(3a) sin(a) / (3 a^2), sin(3a) = sin(a) (3 - 4 sin(a)^2).
      out[k] = s * (3.0 - 4.0 * s * s) * s / (3.0 * a * a);
    } else {
      out[k] = s / a * (0.54 + 0.46 * c);
    }
    const double next_s = s * cd + c * sd;
    c = c * cd - s * sd;
    s = next_s;
  }
}

uint64_t axis_weights_size(uint32_t in, uint32_t out, ResizeFilter filter) {
  return uint64_t{out} * ((max_window(in, out, filter) + 1) / 2);
}

AxisWeights axis_weights(uint32_t in, uint32_t out, ResizeFilter filter) {
  const double scale = static_cast<double>(in) / out;
  const double f = stretch(in, out);
  const double support = kernel_support(filter) * f;
  const size_t window = max_window(in, out, filter);

  // First pass: each output's normalised weights in fixed point, and its first position.
  std::vector<int32_t> fixed(size_t{out} * window, 0);
  std::vector<uint32_t> first(out);
  std::vector<uint32_t> count(out);
  std::vector<double> w(window);
  size_t widest = 0;
  for (uint32_t i = 0; i < out; ++i) {
    const double center = (i + 0.5) * scale;
    // Source pixel x sits at x + 0.5; it counts when it lies within the support.
    const double lo_edge = std::floor(center - support - 0.5);
    const double hi_edge = std::ceil(center + support - 0.5);
    int64_t lo = static_cast<int64_t>(std::max(lo_edge, 0.0));
    int64_t hi = static_cast<int64_t>(std::min(hi_edge, static_cast<double>(in) - 1.0));
    if (hi - lo + 1 > static_cast<int64_t>(window) - 1) hi = lo + static_cast<int64_t>(window) - 2;
    const size_t n = static_cast<size_t>(hi - lo + 1);
    kernel_values(filter, (static_cast<double>(lo) + 0.5 - center) / f, 1.0 / f, n, w.data());
    double sum = 0.0;
    for (size_t k = 0; k < n; ++k) sum += w[k];
    int32_t* q = fixed.data() + size_t{i} * window;
    if (!(sum > 1e-9)) {
      // No usable weight (cannot happen with these kernels, kept for safety): take the
      // source pixel under the centre.
      const double c = std::clamp(std::floor(center), 0.0, static_cast<double>(in) - 1.0);
      lo = static_cast<int64_t>(c);
      hi = lo;
      q[0] = 1 << kWeightBits;
    } else {
      int32_t total = 0;
      size_t biggest = 0;
      for (size_t k = 0; k < n; ++k) {
        // Kept within int16; normalised weights of these kernels stay far below 2 anyway.
        const double v = std::clamp(w[k] / sum * (1 << kWeightBits), -32768.0, 32767.0);
        q[k] = static_cast<int32_t>(v < 0 ? v - 0.5 : v + 0.5);  // halves away from zero
        total += q[k];
        if (q[k] > q[biggest]) biggest = k;
      }
      // Rounding may leave the sum a little off 1; the largest weight takes the difference so
      // that a flat area stays exactly flat.
      q[biggest] = std::min(q[biggest] + (1 << kWeightBits) - total, 32767);
    }
    // Trim zero weights at both ends.
    size_t a = 0;
    size_t b = static_cast<size_t>(hi - lo + 1);
    while (a + 1 < b && q[a] == 0) ++a;
    while (b > a + 1 && q[b - 1] == 0) --b;
    if (a > 0) {
      std::copy(q + a, q + b, q);
      std::fill(q + (b - a), q + b, 0);
    }
    first[i] = static_cast<uint32_t>(lo) + static_cast<uint32_t>(a);
    count[i] = static_cast<uint32_t>(b - a);
  }
  // Trimming can leave a window that starts after the next one (an output centred exactly on a
  // source pixel keeps one tap); the passes need starts that never decrease, so such a window
  // starts earlier with zero weights in front. It stays within its untrimmed extent.
  for (uint32_t i = out - 1; i-- > 0;) {
    if (first[i] <= first[i + 1]) continue;
    const uint32_t shift = first[i] - first[i + 1];
    int32_t* q = fixed.data() + size_t{i} * window;
    std::copy_backward(q, q + count[i], q + count[i] + shift);
    std::fill(q, q + shift, 0);
    first[i] -= shift;
    count[i] += shift;
  }
  for (uint32_t i = 0; i < out; ++i) {
    // Windows start at an even position, so they may need one more tap.
    widest = std::max(widest, size_t{count[i]} + (first[i] & 1u));
  }

  AxisWeights table;
  table.taps_pairs = (widest + 1) / 2;
  table.start_pair.resize(out);
  table.weights.assign(size_t{out} * table.taps_pairs, 0);
  for (uint32_t i = 0; i < out; ++i) {
    const uint32_t start = first[i] & ~1u;
    const size_t offset = first[i] - start;
    table.start_pair[i] = start / 2;
    const int32_t* q = fixed.data() + size_t{i} * window;
    int32_t* dst = table.weights.data() + size_t{i} * table.taps_pairs;
    for (size_t j = 0; j < table.taps_pairs; ++j) {
      int32_t pair[2] = {0, 0};
      for (size_t k = 0; k < 2; ++k) {
        const size_t pos = 2 * j + k;  // position in the even-aligned window
        if (pos >= offset && pos - offset < count[i]) pair[k] = q[pos - offset];
      }
      const uint32_t packed = static_cast<uint32_t>(static_cast<uint16_t>(pair[0])) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(pair[1])) << 16);
      dst[j] = static_cast<int32_t>(packed);
    }
    table.pairs_needed =
        std::max(table.pairs_needed, size_t{table.start_pair[i]} + table.taps_pairs);
  }
  return table;
}

}  // namespace kiv::resize::detail
