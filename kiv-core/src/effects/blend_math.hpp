// Saturating float-to-integer conversions and the byte blend shared by the effects.
#pragma once

#include <cmath>
#include <cstdint>

namespace kiv::effects::detail {

// Truncates toward zero, saturating at the i32 range; NaN gives 0. (A plain cast of an
// out-of-range float is undefined behaviour.)
inline int32_t trunc_to_i32(float v) {
  if (!(v == v)) return 0;
  if (v <= -2147483648.0f) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Truncates toward zero, saturating at the u32 range; NaN gives 0.
inline uint32_t trunc_to_u32(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 4294967296.0f) return UINT32_MAX;
  return static_cast<uint32_t>(v);
}

// Clamps to 0..255 and truncates toward zero; NaN gives 0.
inline uint8_t trunc_to_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

// clamp(v, lo, hi) that, like the comparisons it is made of, lets NaN through.
inline float clamp_f(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

// Mixes a colour channel into the destination with weight k of 0..255.
inline uint8_t mix(uint32_t k, uint8_t source, uint8_t destination) {
  return static_cast<uint8_t>((k * source + (255 - k) * destination) / 255);
}

}  // namespace kiv::effects::detail
