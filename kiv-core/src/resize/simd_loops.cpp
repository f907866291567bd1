// The resampler's vector loops, written once with Highway and compiled for each x86 level
// (SSSE3, SSE4, AVX2, AVX-512), plus plain loops for machines without any of them; the best one
// is picked at run time. The plain loops use the data layouts of 128-bit vectors.
// Also build for AVX-512 with the deep-learning extensions (Ice Lake, Zen 4 and later), whose
// VNNI multiply-add sums two 16-bit products straight into a 32-bit accumulator.
#ifndef HWY_WANT_AVX3_DL
#define HWY_WANT_AVX3_DL 1
#endif
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "resize/simd_loops.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep  (first: it includes this file per target)

#include "hwy/cache_control.h"
#include "hwy/highway.h"

#include <cmath>
#include <cstring>

#include "resize/simd_loops.hpp"

HWY_BEFORE_NAMESPACE();
namespace kiv::resize::detail {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// 6 fractional bits for the samples, 14 for the weights.
constexpr int kSampleShift = 6;
constexpr int kWeightShift = 14;
// 64 / 255 in 16-bit fixed point, rounded up so that c * 255 * this >> 16 is exactly c * 64.
constexpr uint16_t kPremulFactor = 16449;

// Functions that use VNNI on the AVX3_DL target carry its instruction set on top of the target's.
// The attribute names the whole set: clang lets a function's own target attribute replace the
// one the namespace pragma gives, where gcc adds to it.
#undef KIV_VNNI
#if HWY_TARGET == HWY_AVX3_DL
#define KIV_VNNI __attribute__((target(HWY_TARGET_STR ",avx512vnni")))
#else
#define KIV_VNNI
#endif

// acc + (a0 * b0 + a1 * b1) for each pair of int16 lanes: one multiply-add (and one add) on x86.
template <class D32, class V16>
KIV_VNNI HWY_INLINE hn::VFromD<D32> MulAddPairs(D32 d32, V16 a, V16 b, hn::VFromD<D32> acc) {
#if HWY_TARGET == HWY_AVX3_DL
  if constexpr (hn::MaxLanes(d32) == 16) {
    return hn::VFromD<D32>{_mm512_dpwssd_epi32(acc.raw, a.raw, b.raw)};
  }
#endif
  auto odd = hn::Zero(d32);
  const auto even = hn::ReorderWidenMulAccumulate(d32, a, b, hn::Zero(d32), odd);
  return hn::Add(acc, hn::RearrangeToOddPlusEven(even, odd));
}

#if HWY_TARGET == HWY_SCALAR
size_t LanesImpl() { return 8; }
#else
size_t LanesImpl() { return hn::Lanes(hn::ScalableTag<int16_t>()); }
#endif

inline int16_t saturate16(int32_t v) {
  return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v));
}
inline uint8_t clamp8(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); }

inline int16_t premul_scalar(unsigned c, unsigned m) {
  return static_cast<int16_t>((c * m * kPremulFactor) >> 16);
}

// One source pixel pair (pixels x and x+1 of a row) in the block layout, for the plain loops and
// the ends of rows.
inline void convert_pair_scalar(const uint8_t* row, uint32_t width, bool rgba, size_t q,
                                int16_t* o) {
  for (size_t k = 0; k < 2; ++k) {
    const size_t x = 2 * q + k;
    if (row == nullptr || x >= width) {
      for (size_t c = 0; c < 4; ++c) o[2 * c + k] = 0;
    } else if (rgba) {
      const uint8_t* p = row + x * 4;
      for (size_t c = 0; c < 3; ++c) o[2 * c + k] = premul_scalar(p[c], p[3]);
      o[6 + k] = premul_scalar(p[3], 255);
    } else {
      const uint8_t* p = row + x * 3;
      for (size_t c = 0; c < 3; ++c) o[2 * c + k] = static_cast<int16_t>(p[c] << kSampleShift);
      o[6 + k] = 0;
    }
  }
}

#if HWY_TARGET != HWY_SCALAR
// One vector whose 128-bit block b is loaded from p[b] + offset.
template <class D>
HWY_INLINE hn::VFromD<D> LoadBlocks(D d, const uint8_t* const* p, size_t offset) {
  if constexpr (hn::MaxLanes(d) <= 16) {
    return hn::LoadU(d, p[0] + offset);
  } else {
    const hn::Half<D> dh;
    return hn::Combine(d, LoadBlocks(dh, p + hn::MaxLanes(d) / 32, offset),
                       LoadBlocks(dh, p, offset));
  }
}
#endif

void ConvertRowsImpl(const uint8_t* const* rows, uint32_t width, bool rgba, size_t first_pair,
                     size_t pairs, int16_t* block) {
  const size_t n = LanesImpl();
  const size_t nrows = n / 4;
  const size_t stride = 2 * n;  // samples per pixel pair in the block
  const size_t end = first_pair + pairs;
  size_t q = first_pair;
#if HWY_TARGET != HWY_SCALAR
  // The rows of one vector are gathered block by block as they are loaded: block b of the first
  // vector comes from row 2b, of the second from row 2b + 1. Then the same byte shuffle in every
  // block spreads two pixel pairs into pair layout.
  const hn::ScalableTag<uint8_t> d8;
  const hn::ScalableTag<uint16_t> du;
  const size_t bpp = rgba ? 4 : 3;
  const size_t row_bytes = size_t{width} * bpp;
  constexpr uint8_t z = 0x80;  // a lookup index that gives 0
  alignas(16) static constexpr uint8_t kRgba0[16] = {0, z, 4, z, 1, z, 5, z,
                                                     2, z, 6, z, 3, z, 7, z};
  alignas(16) static constexpr uint8_t kRgba1[16] = {8,  z, 12, z, 9,  z, 13, z,
                                                     10, z, 14, z, 11, z, 15, z};
  alignas(16) static constexpr uint8_t kAlpha0[16] = {3, z, 7, z, 3, z, 7, z,
                                                      3, z, 7, z, z, z, z, z};
  alignas(16) static constexpr uint8_t kAlpha1[16] = {11, z, 15, z, 11, z, 15, z,
                                                      11, z, 15, z, z,  z, z,  z};
  alignas(16) static constexpr uint16_t kOpaque[8] = {0, 0, 0, 0, 0, 0, 255, 255};
  alignas(16) static constexpr uint8_t kRgb0[16] = {0, z, 3, z, 1, z, 4, z, 2, z, 5, z, z, z, z, z};
  alignas(16) static constexpr uint8_t kRgb1[16] = {6, z, 9,  z, 7, z, 10, z,
                                                    8, z, 11, z, z, z, z,  z};
  const auto pair0 = hn::LoadDup128(d8, rgba ? kRgba0 : kRgb0);
  const auto pair1 = hn::LoadDup128(d8, rgba ? kRgba1 : kRgb1);
  const auto alpha0 = hn::LoadDup128(d8, kAlpha0);
  const auto alpha1 = hn::LoadDup128(d8, kAlpha1);
  const auto opaque = hn::LoadDup128(du, kOpaque);
  const auto factor = hn::Set(du, kPremulFactor);
  const uint8_t* by_vector[2][4];
  for (size_t r = 0; r < nrows; ++r) by_vector[r & 1][r >> 1] = rows[r];
  for (; q + 2 <= end && q * 2 * bpp + 16 <= row_bytes; q += 2) {
    const size_t offset = q * 2 * bpp;
    if ((offset & 63) < 4 * bpp) {
      // The source streams in from memory, several rows at a time; ask for it early.
      for (size_t r = 0; r < nrows; ++r) hwy::Prefetch(rows[r] + offset + 1024);
    }
    int16_t* o = block + (q - first_pair) * stride;
    for (size_t half = 0; half < 2; ++half) {
      const auto px = LoadBlocks(d8, by_vector[half], offset);
      const auto v0 = hn::BitCast(du, hn::TableLookupBytesOr0(px, pair0));
      const auto v1 = hn::BitCast(du, hn::TableLookupBytesOr0(px, pair1));
      uint16_t* o0 = reinterpret_cast<uint16_t*>(o + half * n);
      if (rgba) {
        const auto m0 = hn::Or(hn::BitCast(du, hn::TableLookupBytesOr0(px, alpha0)), opaque);
        const auto m1 = hn::Or(hn::BitCast(du, hn::TableLookupBytesOr0(px, alpha1)), opaque);
        hn::StoreU(hn::MulHigh(hn::Mul(v0, m0), factor), du, o0);
        hn::StoreU(hn::MulHigh(hn::Mul(v1, m1), factor), du, o0 + stride);
      } else {
        hn::StoreU(hn::ShiftLeft<kSampleShift>(v0), du, o0);
        hn::StoreU(hn::ShiftLeft<kSampleShift>(v1), du, o0 + stride);
      }
    }
  }
#endif
  // The rest one pair at a time; pixels beyond the row are zero.
  for (; q < end; ++q) {
    int16_t* o = block + (q - first_pair) * stride;
    for (size_t r = 0; r < nrows; ++r) {
      convert_pair_scalar(rows[r], width, rgba, q, o + (r & 1) * n + (r >> 1) * 8);
    }
  }
}

#if HWY_TARGET == HWY_SCALAR

void HorizontalImpl(const int16_t* block, size_t first_pair, uint32_t x0, uint32_t x1,
                    const uint32_t* start_pair, const int32_t* weights, size_t taps_pairs,
                    int16_t* const* out) {
  constexpr size_t n = 8;
  for (uint32_t x = x0; x < x1; ++x) {
    const int16_t* in = block + (start_pair[x] - first_pair) * 2 * n;
    const int32_t* w = weights + size_t{x} * taps_pairs;
    for (size_t r = 0; r < 2; ++r) {
      for (size_t c = 0; c < 4; ++c) {
        int32_t acc = 0;
        for (size_t j = 0; j < taps_pairs; ++j) {
          const uint32_t wp = static_cast<uint32_t>(w[j]);
          const int16_t* p = in + j * 2 * n + r * n + 2 * c;
          acc += p[0] * static_cast<int16_t>(wp & 0xffff) + p[1] * static_cast<int16_t>(wp >> 16);
        }
        out[0][size_t{x} * 8 + 2 * c + r] =
            saturate16((acc + (1 << (kWeightShift - 1))) >> kWeightShift);
      }
    }
  }
}

void VerticalImpl(const int16_t* const* rows, const int32_t* weights, size_t taps_pairs,
                  size_t samples, bool rgba, uint8_t* out) {
  constexpr int kShift = kWeightShift + kSampleShift;
  for (size_t e = 0; e < samples; e += 4) {
    int32_t acc[4];
    for (size_t c = 0; c < 4; ++c) {
      int32_t sum = 0;
      for (size_t j = 0; j < taps_pairs; ++j) {
        const uint32_t wp = static_cast<uint32_t>(weights[j]);
        const int16_t* p = rows[j] + 2 * (e + c);
        sum += p[0] * static_cast<int16_t>(wp & 0xffff) + p[1] * static_cast<int16_t>(wp >> 16);
      }
      acc[c] = sum;
    }
    uint8_t v[4];
    for (size_t c = 0; c < 4; ++c) v[c] = clamp8((int64_t{acc[c]} + (1 << (kShift - 1))) >> kShift);
    if (rgba) {
      if (v[3] == 0) {
        v[0] = v[1] = v[2] = 0;
      } else {
        const float scale = 255.0f / static_cast<float>(acc[3]);
        for (size_t c = 0; c < 3; ++c) {
          v[c] = clamp8(std::lrint(static_cast<float>(acc[c]) * scale));
        }
      }
    }
    std::memcpy(out + e, v, 4);
  }
}

void PackRgbImpl(const uint8_t* rgbx, size_t pixels, uint8_t* rgb) {
  for (size_t i = 0; i < pixels; ++i) std::memcpy(rgb + i * 3, rgbx + i * 4, 3);
}

#else  // vector targets

// Stores block b of v at out[b] + offset, for every 128-bit block of v.
template <class D, class V>
HWY_INLINE void StoreBlocks(D d, V v, int16_t* const* out, size_t offset) {
  if constexpr (hn::MaxLanes(d) <= 8) {
    hn::StoreU(v, d, out[0] + offset);
  } else {
    const hn::Half<D> dh;
    StoreBlocks(dh, hn::LowerHalf(dh, v), out, offset);
    StoreBlocks(dh, hn::UpperHalf(dh, v), out + hn::MaxLanes(d) / 16, offset);
  }
}

KIV_VNNI void HorizontalImpl(const int16_t* block, size_t first_pair, uint32_t x0, uint32_t x1,
                             const uint32_t* start_pair, const int32_t* weights, size_t taps_pairs,
                             int16_t* const* out) {
  const hn::ScalableTag<int16_t> d16;
  const hn::RepartitionToWide<decltype(d16)> d32;
  const size_t n = hn::Lanes(d16);
  const size_t stride = 2 * n;
  // Within each 128-bit block: A0 A1 A2 A3 B0 B1 B2 B3 -> A0 B0 A1 B1 A2 B2 A3 B3.
  alignas(16) static constexpr uint8_t kInterleave[16] = {0, 1, 8,  9,  2, 3, 10, 11,
                                                          4, 5, 12, 13, 6, 7, 14, 15};
  const auto interleave =
      hn::BitCast(d16, hn::LoadDup128(hn::Repartition<uint8_t, decltype(d16)>(), kInterleave));
  const auto round = hn::Set(d32, 1 << (kWeightShift - 1));
  // Local copies: the stores below may alias anything, which would reload the pointers.
  int16_t* targets[4] = {};
  for (size_t b = 0; b < n / 8; ++b) targets[b] = out[b];
  for (uint32_t x = x0; x < x1; ++x) {
    const int16_t* in = block + (start_pair[x] - first_pair) * stride;
    const int32_t* w = weights + size_t{x} * taps_pairs;
    // Eight independent sums (four taps in flight for each of the two vectors of rows), so the
    // loop is limited by multiply-add throughput rather than by the latency of one sum.
    auto a0 = hn::Zero(d32), a1 = hn::Zero(d32), a2 = hn::Zero(d32), a3 = hn::Zero(d32);
    auto b0 = hn::Zero(d32), b1 = hn::Zero(d32), b2 = hn::Zero(d32), b3 = hn::Zero(d32);
    size_t j = 0;
    for (; j + 4 <= taps_pairs; j += 4) {
      const int16_t* p = in + j * stride;
      const auto w0 = hn::BitCast(d16, hn::Set(d32, w[j]));
      const auto w1 = hn::BitCast(d16, hn::Set(d32, w[j + 1]));
      const auto w2 = hn::BitCast(d16, hn::Set(d32, w[j + 2]));
      const auto w3 = hn::BitCast(d16, hn::Set(d32, w[j + 3]));
      a0 = MulAddPairs(d32, hn::LoadU(d16, p), w0, a0);
      b0 = MulAddPairs(d32, hn::LoadU(d16, p + n), w0, b0);
      a1 = MulAddPairs(d32, hn::LoadU(d16, p + stride), w1, a1);
      b1 = MulAddPairs(d32, hn::LoadU(d16, p + stride + n), w1, b1);
      a2 = MulAddPairs(d32, hn::LoadU(d16, p + 2 * stride), w2, a2);
      b2 = MulAddPairs(d32, hn::LoadU(d16, p + 2 * stride + n), w2, b2);
      a3 = MulAddPairs(d32, hn::LoadU(d16, p + 3 * stride), w3, a3);
      b3 = MulAddPairs(d32, hn::LoadU(d16, p + 3 * stride + n), w3, b3);
    }
    for (; j < taps_pairs; ++j) {
      const int16_t* p = in + j * stride;
      const auto w0 = hn::BitCast(d16, hn::Set(d32, w[j]));
      a0 = MulAddPairs(d32, hn::LoadU(d16, p), w0, a0);
      b0 = MulAddPairs(d32, hn::LoadU(d16, p + n), w0, b0);
    }
    const auto acc0 = hn::Add(hn::Add(a0, a1), hn::Add(a2, a3));
    const auto acc1 = hn::Add(hn::Add(b0, b1), hn::Add(b2, b3));
    const auto r0 = hn::ShiftRight<kWeightShift>(hn::Add(acc0, round));
    const auto r1 = hn::ShiftRight<kWeightShift>(hn::Add(acc1, round));
    // Saturating narrowing; block b then holds row 2b's four samples and row 2b+1's.
    const auto packed = hn::ReorderDemote2To(d16, r0, r1);
    const auto pairs = hn::TableLookupBytes(packed, interleave);
    StoreBlocks(d16, pairs, targets, size_t{x} * 8);
  }
}

KIV_VNNI void VerticalImpl(const int16_t* const* rows, const int32_t* weights, size_t taps_pairs,
                           size_t samples, bool rgba, uint8_t* out) {
  const hn::ScalableTag<int16_t> d16;
  const hn::RepartitionToWide<decltype(d16)> d32;
  const hn::Rebind<float, decltype(d32)> df;
  const hn::Rebind<uint8_t, decltype(d32)> d8;
  const size_t n32 = hn::Lanes(d32);
  constexpr int kShift = kWeightShift + kSampleShift;
  const auto round = hn::Set(d32, 1 << (kShift - 1));
  const auto max8 = hn::Set(d32, 255);
  const auto alpha_lane = hn::Eq(hn::And(hn::Iota(d32, 0), hn::Set(d32, 3)), hn::Set(d32, 3));
  const auto f255 = hn::Set(df, 255.0f);
  const auto min_alpha = hn::Set(df, static_cast<float>(1 << (kShift - 1)));
  const auto finish = [&](hn::VFromD<decltype(d32)> acc, uint8_t* dst) HWY_ATTR {
    auto v = hn::Min(hn::Max(hn::ShiftRight<kShift>(hn::Add(acc, round)), hn::Zero(d32)), max8);
    if (rgba) {
      // Each 128-bit block is one pixel; lane 3 is its alpha.
      const auto alpha_sum = hn::Broadcast<3>(acc);
      const auto alpha8 = hn::Broadcast<3>(v);
      const auto scale = hn::Div(f255, hn::Max(hn::ConvertTo(df, alpha_sum), min_alpha));
      const auto color = hn::NearestInt(hn::Mul(hn::ConvertTo(df, acc), scale));
      const auto c8 = hn::Min(hn::Max(color, hn::Zero(d32)), max8);
      v = hn::IfThenElse(alpha_lane, alpha8, c8);
      v = hn::IfThenZeroElse(hn::Eq(alpha8, hn::Zero(d32)), v);
    }
    hn::StoreU(hn::DemoteTo(d8, v), d8, dst);
  };
  // Four vectors of samples per pass share each weight and keep four sums in flight.
  size_t e = 0;
  for (; e + 4 * n32 <= samples; e += 4 * n32) {
    auto acc0 = hn::Zero(d32), acc1 = hn::Zero(d32), acc2 = hn::Zero(d32), acc3 = hn::Zero(d32);
    for (size_t j = 0; j < taps_pairs; ++j) {
      const auto w = hn::BitCast(d16, hn::Set(d32, weights[j]));
      const int16_t* p = rows[j] + 2 * e;
      acc0 = MulAddPairs(d32, hn::LoadU(d16, p), w, acc0);
      acc1 = MulAddPairs(d32, hn::LoadU(d16, p + 2 * n32), w, acc1);
      acc2 = MulAddPairs(d32, hn::LoadU(d16, p + 4 * n32), w, acc2);
      acc3 = MulAddPairs(d32, hn::LoadU(d16, p + 6 * n32), w, acc3);
    }
    finish(acc0, out + e);
    finish(acc1, out + e + n32);
    finish(acc2, out + e + 2 * n32);
    finish(acc3, out + e + 3 * n32);
  }
  // The rest one vector at a time; the last may run into the slack.
  for (; e < samples; e += n32) {
    auto acc = hn::Zero(d32);
    for (size_t j = 0; j < taps_pairs; ++j) {
      const auto w = hn::BitCast(d16, hn::Set(d32, weights[j]));
      acc = MulAddPairs(d32, hn::LoadU(d16, rows[j] + 2 * e), w, acc);
    }
    finish(acc, out + e);
  }
}

void PackRgbImpl(const uint8_t* rgbx, size_t pixels, uint8_t* rgb) {
  const hn::Full128<uint8_t> d8;
  constexpr uint8_t z = 0x80;
  alignas(16) static constexpr uint8_t kPack[16] = {0,  1,  2,  4,  5, 6, 8, 9,
                                                    10, 12, 13, 14, z, z, z, z};
  const auto pack = hn::Load(d8, kPack);
  size_t i = 0;
  // Each store writes 16 bytes of which 12 are kept, so it stops 4 bytes short of the end.
  for (; i + 4 <= pixels && i * 3 + 16 <= pixels * 3; i += 4) {
    hn::StoreU(hn::TableLookupBytesOr0(hn::LoadU(d8, rgbx + i * 4), pack), d8, rgb + i * 3);
  }
  for (; i < pixels; ++i) std::memcpy(rgb + i * 3, rgbx + i * 4, 3);
}

#endif  // vector targets

}  // namespace HWY_NAMESPACE
}  // namespace kiv::resize::detail
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace kiv::resize::detail {

HWY_EXPORT(LanesImpl);
HWY_EXPORT(ConvertRowsImpl);
HWY_EXPORT(HorizontalImpl);
HWY_EXPORT(VerticalImpl);
HWY_EXPORT(PackRgbImpl);

// The AVX3_DL loops use AVX-512 VNNI. Every processor with the other DL extensions has it, but
// should one lack it, the loops must not run there.
[[maybe_unused]] const bool kVnniChecked = [] {
#if defined(__x86_64__) || defined(__i386__)
  if (!__builtin_cpu_supports("avx512vnni")) hwy::DisableTargets(HWY_AVX3_DL);
#endif
  return true;
}();

size_t lanes() { return HWY_DYNAMIC_DISPATCH(LanesImpl)(); }

void convert_rows(const uint8_t* const* rows, uint32_t width, bool rgba, size_t first_pair,
                  size_t pairs, int16_t* block) {
  HWY_DYNAMIC_DISPATCH(ConvertRowsImpl)(rows, width, rgba, first_pair, pairs, block);
}

void horizontal(const int16_t* block, size_t first_pair, uint32_t x0, uint32_t x1,
                const uint32_t* start_pair, const int32_t* weights, size_t taps_pairs,
                int16_t* const* out) {
  HWY_DYNAMIC_DISPATCH(HorizontalImpl)
  (block, first_pair, x0, x1, start_pair, weights, taps_pairs, out);
}

void vertical(const int16_t* const* rows, const int32_t* weights, size_t taps_pairs, size_t samples,
              bool rgba, uint8_t* out) {
  HWY_DYNAMIC_DISPATCH(VerticalImpl)(rows, weights, taps_pairs, samples, rgba, out);
}

void pack_rgb(const uint8_t* rgbx, size_t pixels, uint8_t* rgb) {
  HWY_DYNAMIC_DISPATCH(PackRgbImpl)(rgbx, pixels, rgb);
}

}  // namespace kiv::resize::detail
#endif  // HWY_ONCE
