// Resize: the target size of each mode and the resampler with its six filters.
#pragma once

#include <cstdint>
#include <utility>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// The largest destination buffer a resize may allocate; larger targets fail with ResizeFailed.
inline constexpr uint64_t kResizeBufferCapBytes = 1ull << 30;

// The output size for a source of width x height, or InvalidOptions.
PResult<std::pair<uint32_t, uint32_t>> target_dimensions(uint32_t width, uint32_t height,
                                                         const ResizeOptions& options);

// Resizes to target_dimensions: an unchanged size gives a copy in the source layout; otherwise
// the result is RGB8 or RGBA8. The input is left untouched.
PResult<Image> resize_image(const Image& image, const ResizeOptions& options);

// Resamples an RGB8 or RGBA8 image to exactly width x height with the filter.
PResult<Image> resample(const Image& image, uint32_t width, uint32_t height, ResizeFilter filter);

}  // namespace kiv
