// Filter kernels and the fixed-point weight table of one axis.
#pragma once

#include <cstdint>
#include <vector>

#include "kiv/options.hpp"

namespace kiv::resize::detail {

// The kernel's value at x (in source pixels at scale 1) and its support; not for `nearest`.
double kernel_value(ResizeFilter filter, double x);
double kernel_support(ResizeFilter filter);
// kernel_value at x0, x0 + step, ... (n values), faster than one call each.
void kernel_values(ResizeFilter filter, double x0, double step, size_t n, double* out);

inline constexpr int kWeightBits = 14;  // weights are int16 with 14 fractional bits

// Weights of every output position along one axis. Output i reads source positions
// 2 * start_pair[i] .. 2 * start_pair[i] + 2 * taps_pairs - 1 (positions past the source have
// weight 0); weights[i * taps_pairs + j] packs the weights of positions 2j and 2j + 1 of that
// window into one int32 (low half first). The weights of one output sum to exactly 1 << 14.
struct AxisWeights {
  size_t taps_pairs = 0;
  std::vector<uint32_t> start_pair;
  std::vector<int32_t> weights;
  // The number of source pairs any window touches: max(start_pair[i]) + taps_pairs.
  size_t pairs_needed = 0;
};

// The table for resampling `in` source positions to `out` output positions. The kernel is
// stretched by the shrink factor when the axis shrinks. Throws std::bad_alloc.
AxisWeights axis_weights(uint32_t in, uint32_t out, ResizeFilter filter);

// How many int32 entries axis_weights would hold, to check memory before building it.
uint64_t axis_weights_size(uint32_t in, uint32_t out, ResizeFilter filter);

}  // namespace kiv::resize::detail
