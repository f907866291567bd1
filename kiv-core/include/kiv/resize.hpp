// Resize: the target size of each mode and the resampler with its six filters.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// The largest destination buffer a resize may allocate; larger targets fail with ResizeFailed.
// The resampler's working memory (weight tables and row buffers) has the same limit.
inline constexpr uint64_t kResizeBufferCapBytes = 1ull << 30;

// The output size for a source of width x height, or InvalidOptions.
PResult<std::pair<uint32_t, uint32_t>> target_dimensions(uint32_t width, uint32_t height,
                                                         const ResizeOptions& options);

// Resizes to target_dimensions: an unchanged size gives a copy in the source layout; otherwise
// the result is RGB8 or RGBA8. The input is left untouched.
PResult<Image> resize_image(const Image& image, const ResizeOptions& options);

// Resamples an RGB8 or RGBA8 image to exactly width x height (both at least 1) with the filter;
// RGBA is premultiplied by alpha while it is filtered. Other layouts, a zero size or a
// destination above kResizeBufferCapBytes fail with ResizeFailed.
//
// Large images are split by rows over oneTBB's pool, unless the call runs inside a task of the
// pool (a batch worker) or inside an arena of one thread; the result does not depend on the
// split.
PResult<Image> resample(const Image& image, uint32_t width, uint32_t height, ResizeFilter filter);

// The factor as the "invalid scale factor" text writes it: the shortest digits that read back as
// the same float, without exponent and without a trailing ".0" (0, -1, 12, 10.5, inf, NaN).
std::string scale_factor_text(float factor);

}  // namespace kiv
