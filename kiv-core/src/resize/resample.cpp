// resize_image and the resampler: nearest neighbour, and the separable convolution that runs the
// horizontal pass block by block into a small ring of intermediate rows and the vertical pass
// straight out of that ring, so the intermediate image never exists in full. A source in another
// layout than RGB8 or RGBA8 is widened a few rows at a time as they are read, never whole.
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "base/parallel_rows.hpp"
#include "base/pixel_rows.hpp"
#include "kiv/resize.hpp"
#include "resize/filters.hpp"
#include "resize/simd_loops.hpp"

namespace kiv {

namespace {

using resize::detail::AxisWeights;

std::string size_text(uint32_t w, uint32_t h) {
  return std::to_string(w) + " x " + std::to_string(h);
}

PipelineError too_big(uint32_t w, uint32_t h, const char* what) {
  return PipelineError::resize_failed("cannot allocate the " + std::string(what) + " for a " +
                                      size_text(w, h) + " resize");
}

// A zero-filled buffer of T that may fail to allocate.
template <class T>
struct Buffer {
  std::vector<T> data;
  bool make(uint64_t count) {
    if (count > SIZE_MAX / sizeof(T)) return false;
    try {
      data.assign(static_cast<size_t>(count), T{});
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
};

PResult<Image> make_destination(uint32_t w, uint32_t h, PixelLayout layout) {
  const auto bytes = image_byte_size(w, h, layout);
  if (!bytes || *bytes > kResizeBufferCapBytes) {
    return PipelineError::resize_failed(
        "the " + size_text(w, h) + " destination would exceed the " +
        std::to_string(kResizeBufferCapBytes) + "-byte buffer limit");
  }
  auto image = Image::create(w, h, layout, kResizeBufferCapBytes);
  if (!image) {
    return PipelineError::resize_failed("cannot allocate " + std::to_string(*bytes) +
                                        " bytes for the " + size_text(w, h) + " destination");
  }
  return std::move(*image);
}

// The layout the resampler works in and writes: RGBA8 for a source with alpha, RGB8 otherwise.
PixelLayout working_layout(PixelLayout source) {
  return has_alpha(source) ? PixelLayout::rgba8 : PixelLayout::rgb8;
}

// Source rows in the working layout: the rows themselves, or rows widened into a buffer.
class WideRows {
 public:
  explicit WideRows(const Image& src) : src_(src), layout_(working_layout(src.layout)) {}
  bool direct() const { return src_.layout == layout_; }
  size_t row_bytes() const { return size_t{src_.width} * bytes_per_pixel(layout_); }
  // Room for `rows` widened rows; false when it cannot be had.
  bool reserve(size_t rows) {
    if (direct()) return true;
    try {
      buffer_.resize(rows * row_bytes());
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }
  // Row y of the source in the working layout, widened into slot `slot` when it must be.
  const uint8_t* row(uint32_t y, size_t slot) {
    if (direct()) return src_.row(y);
    uint8_t* out = buffer_.data() + slot * row_bytes();
    base::detail::widen_pixels(src_.row(y), src_.layout, src_.width, has_alpha(layout_), out);
    return out;
  }

 private:
  const Image& src_;
  PixelLayout layout_;
  std::vector<uint8_t> buffer_;
};

// Nearest neighbour: the source position under the centre of destination position i.
uint32_t nearest_source(uint32_t i, uint32_t in, uint32_t out) {
  const double x = std::floor((i + 0.5) * (static_cast<double>(in) / out));
  return static_cast<uint32_t>(std::clamp(x, 0.0, static_cast<double>(in) - 1.0));
}

PResult<Image> resample_nearest(const Image& src, Image dst) {
  const unsigned bpp = bytes_per_pixel(dst.layout);
  std::vector<size_t> xmap;
  if (uint64_t{dst.width} * sizeof(size_t) > kResizeBufferCapBytes) {
    return too_big(dst.width, dst.height, "column table");
  }
  try {
    xmap.resize(dst.width);
  } catch (const std::bad_alloc&) {
    return too_big(dst.width, dst.height, "column table");
  }
  for (uint32_t x = 0; x < dst.width; ++x) {
    xmap[x] = size_t{nearest_source(x, src.width, dst.width)} * bpp;
  }
  const bool split = base::detail::worth_splitting(uint64_t{dst.width} * dst.height);
  std::atomic<bool> failed{false};
  base::detail::parallel_rows(dst.height, split, 64, [&](uint32_t y0, uint32_t y1) {
    WideRows rows(src);
    if (!rows.reserve(1)) {
      failed = true;
      return;
    }
    uint32_t widened = UINT32_MAX;  // the source row in the buffer, reused while it repeats
    const uint8_t* s = nullptr;
    for (uint32_t y = y0; y < y1; ++y) {
      const uint32_t sy = nearest_source(y, src.height, dst.height);
      if (sy != widened) {
        s = rows.row(sy, 0);
        widened = sy;
      }
      uint8_t* d = dst.row(y);
      if (bpp == 4) {
        for (uint32_t x = 0; x < dst.width; ++x) std::memcpy(d + size_t{x} * 4, s + xmap[x], 4);
      } else {
        for (uint32_t x = 0; x < dst.width; ++x) std::memcpy(d + size_t{x} * 3, s + xmap[x], 3);
      }
    }
  });
  if (failed) return too_big(dst.width, dst.height, "row buffers");
  return dst;
}

// A run of output columns whose horizontal input is converted in one go: small enough to stay
// in the first-level cache while the horizontal pass reads it.
struct Segment {
  uint32_t x0, x1;           // output columns
  size_t first_pair, pairs;  // source pixel pairs they read
};

// The plan of one separable resample, shared read-only by the row chunks.
struct Plan {
  std::vector<Segment> segments;
  const Image* src = nullptr;
  Image* dst = nullptr;
  bool rgba = false;
  AxisWeights wx, wy;
  size_t lanes = 0;        // int16 lanes of the vector unit
  size_t block_rows = 0;   // source rows per horizontal block
  size_t block_pairs = 0;  // intermediate pair rows per block
  size_t block_len = 0;    // int16 samples of the horizontal input of one block
  size_t pair_len = 0;     // int16 samples of one intermediate pair row, with slack
  size_t ring_pairs = 0;   // intermediate pair rows kept at once
  size_t out_len = 0;      // bytes of the 4-channel output row, with slack
};

uint64_t chunk_bytes(const Plan& p) {
  const WideRows wide(*p.src);
  const uint64_t widened = wide.direct() ? 0 : uint64_t{p.block_rows} * wide.row_bytes();
  return uint64_t{p.block_len} * 2 + uint64_t{p.ring_pairs} * p.pair_len * 2 + p.out_len +
         wide.row_bytes() + 64 + widened +
         (p.ring_pairs + p.wy.taps_pairs + p.block_pairs) * sizeof(void*);
}

// Output rows [y0, y1): horizontal blocks as the vertical windows need them, then one vertical
// row at a time. Returns false when its buffers cannot be had.
bool run_chunk(const Plan& p, uint32_t y0, uint32_t y1) {
  Buffer<int16_t> block, ring;
  Buffer<uint8_t> out_row, zero_row;
  Buffer<int16_t*> targets;
  Buffer<const uint8_t*> rows;
  Buffer<const int16_t*> taps;
  WideRows wide(*p.src);
  if (!block.make(p.block_len) || !ring.make(uint64_t{p.ring_pairs} * p.pair_len) ||
      !out_row.make(p.out_len) || !zero_row.make(wide.row_bytes() + 64) ||
      !targets.make(p.block_pairs) || !rows.make(p.block_rows) || !taps.make(p.wy.taps_pairs) ||
      !wide.reserve(p.block_rows)) {
    return false;
  }
  const Image& src = *p.src;
  Image& dst = *p.dst;
  const uint32_t out_w = dst.width;
  auto pair_row = [&](size_t pair) {
    return ring.data.data() + (pair % p.ring_pairs) * p.pair_len;
  };

  // Blocks are aligned to block_rows source rows; `next` is the first pair not yet computed.
  size_t next = (p.wy.start_pair[y0] / p.block_pairs) * p.block_pairs;
  for (uint32_t y = y0; y < y1; ++y) {
    const size_t first = p.wy.start_pair[y];
    const size_t end = first + p.wy.taps_pairs;
    while (next < end) {
      const size_t row0 = next * 2;
      for (size_t r = 0; r < p.block_rows; ++r) {
        const size_t sy = row0 + r;
        rows.data[r] =
            sy < src.height ? wide.row(static_cast<uint32_t>(sy), r) : zero_row.data.data();
      }
      for (size_t k = 0; k < p.block_pairs; ++k) targets.data[k] = pair_row(next + k);
      for (const Segment& seg : p.segments) {
        resize::detail::convert_rows(rows.data.data(), src.width, p.rgba, seg.first_pair, seg.pairs,
                                     block.data.data());
        resize::detail::horizontal(block.data.data(), seg.first_pair, seg.x0, seg.x1,
                                   p.wx.start_pair.data(), p.wx.weights.data(), p.wx.taps_pairs,
                                   targets.data.data());
      }
      next += p.block_pairs;
    }
    for (size_t j = 0; j < p.wy.taps_pairs; ++j) taps.data[j] = pair_row(first + j);
    resize::detail::vertical(taps.data.data(), p.wy.weights.data() + size_t{y} * p.wy.taps_pairs,
                             p.wy.taps_pairs, size_t{out_w} * 4, p.rgba, out_row.data.data());
    if (p.rgba) {
      std::memcpy(dst.row(y), out_row.data.data(), size_t{out_w} * 4);
    } else {
      resize::detail::pack_rgb(out_row.data.data(), out_w, dst.row(y));
    }
  }
  return true;
}

PResult<Image> resample_separable(const Image& src, uint32_t w, uint32_t h, ResizeFilter filter) {
  Plan p;
  p.src = &src;
  p.rgba = working_layout(src.layout) == PixelLayout::rgba8;
  p.lanes = resize::detail::lanes();
  p.block_rows = resize::detail::rows_per_block();
  p.block_pairs = p.block_rows / 2;

  // Weight tables: check their size before building them.
  const uint64_t table_bytes = (resize::detail::axis_weights_size(src.width, w, filter) +
                                resize::detail::axis_weights_size(src.height, h, filter)) *
                                   12 +
                               (uint64_t{w} + h) * 16;
  if (table_bytes > kResizeBufferCapBytes) return too_big(w, h, "weight tables");
  try {
    p.wx = resize::detail::axis_weights(src.width, w, filter);
    p.wy = resize::detail::axis_weights(src.height, h, filter);
  } catch (const std::bad_alloc&) {
    return too_big(w, h, "weight tables");
  }

  // Column segments of at most `budget` source pairs (a few tens of KiB of input).
  const size_t budget = std::max<size_t>(256, 4 * p.wx.taps_pairs);
  size_t widest = 0;
  try {
    for (uint32_t x0 = 0; x0 < w;) {
      const size_t first = p.wx.start_pair[x0];
      uint32_t x1 = x0 + 1;
      while (x1 < w && p.wx.start_pair[x1] + p.wx.taps_pairs - first <= budget) ++x1;
      const size_t pairs = p.wx.start_pair[x1 - 1] + p.wx.taps_pairs - first;
      p.segments.push_back({x0, x1, first, pairs});
      widest = std::max(widest, pairs);
      x0 = x1;
    }
  } catch (const std::bad_alloc&) {
    return too_big(w, h, "weight tables");
  }
  p.block_len = widest * 2 * p.lanes;
  p.pair_len = size_t{w} * 8 + 2 * p.lanes;
  p.out_len = size_t{w} * 4 + p.lanes;
  // The ring holds one vertical window plus the block being computed; it never needs more pairs
  // than the whole (block-aligned) intermediate image has.
  const size_t all_pairs = (p.wy.pairs_needed + p.block_pairs - 1) / p.block_pairs * p.block_pairs;
  p.ring_pairs = std::min(p.wy.taps_pairs + p.block_pairs, all_pairs);

  const uint64_t work =
      uint64_t{src.height} * w * p.wx.taps_pairs + uint64_t{h} * w * p.wy.taps_pairs;
  // Each chunk running at once has its own buffers: split only while they all fit the limit.
  const uint64_t chunk = chunk_bytes(p);
  if (chunk > kResizeBufferCapBytes) return too_big(w, h, "row buffers");
  const uint64_t threads =
      static_cast<uint64_t>(std::max(1, tbb::this_task_arena::max_concurrency()));
  const bool split =
      base::detail::worth_splitting(work) && chunk * threads <= kResizeBufferCapBytes;
  // Everything is checked; now the destination.
  auto made = make_destination(w, h, working_layout(src.layout));
  if (!made) return made;
  Image dst = std::move(made).value();
  p.dst = &dst;
  bool ok = true;
  if (split) {
    // Chunks of at least 32 rows, so the rows each chunk shares with its neighbour cost little.
    const uint32_t grain = std::max<uint32_t>(32, static_cast<uint32_t>(p.wy.taps_pairs * 4));
    std::atomic<bool> failed{false};
    try {
      base::detail::parallel_rows(h, true, grain, [&](uint32_t y0, uint32_t y1) {
        if (!run_chunk(p, y0, y1)) failed = true;
      });
    } catch (const std::exception&) {
      // The pool could not start the work (its tasks' memory): a buffer of this step that
      // cannot be had, reported as the row buffers are.
      failed = true;
    }
    ok = !failed;
  } else {
    ok = run_chunk(p, 0, h);
  }
  if (!ok) return too_big(w, h, "row buffers");
  return dst;
}

// The resampler on a source of any layout, written in the working layout.
PResult<Image> resample_any(const Image& image, uint32_t width, uint32_t height,
                            ResizeFilter filter) {
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0) {
    return PipelineError::resize_failed("cannot resample " + size_text(image.width, image.height) +
                                        " to " + size_text(width, height));
  }
  const auto need = image_byte_size(image.width, image.height, image.layout);
  if (!need || image.pixels.size() < *need) {
    return PipelineError::resize_failed("the source buffer is shorter than " +
                                        size_text(image.width, image.height) + " pixels");
  }
  if (filter == ResizeFilter::nearest) {
    auto dst = make_destination(width, height, working_layout(image.layout));
    if (!dst) return dst;
    return resample_nearest(image, std::move(dst).value());
  }
  return resample_separable(image, width, height, filter);
}

}  // namespace

PResult<Image> resample(const Image& image, uint32_t width, uint32_t height, ResizeFilter filter) {
  if (image.layout != PixelLayout::rgb8 && image.layout != PixelLayout::rgba8) {
    return PipelineError::resize_failed("the resampler takes only RGB8 and RGBA8 images");
  }
  return resample_any(image, width, height, filter);
}

PResult<Image> resize_image(const Image& image, const ResizeOptions& options) {
  auto size = target_dimensions(image.width, image.height, options);
  if (!size) return std::move(size).error();
  const auto [w, h] = *size;
  if (w == image.width && h == image.height) {
    // Unchanged size: one copy, in the source's own layout.
    auto copy = Image::create(w, h, image.layout);
    if (!copy) {
      return PipelineError::resize_failed("cannot allocate a copy of the " + size_text(w, h) +
                                          " image");
    }
    if (image.pixels.size() > 0) {
      std::memcpy(copy->pixels.data(), image.pixels.data(),
                  std::min(image.pixels.size(), copy->pixels.size()));
    }
    return std::move(*copy);
  }
  // Other layouts than RGB8 and RGBA8 come out as RGB8 (no alpha) or RGBA8 (with alpha), their
  // rows widened as the resampler reads them. Those widened rows are the resampler's working
  // buffers like its weight tables, and the only way they fail is that their memory cannot be
  // had, so such a failure stays the resize's own ("resize failed: ..."), as every other buffer
  // of this step reports: an `Other` text would tell the user less and would differ from a
  // resample of the same size in RGB8.
  return resample_any(image, w, h, options.filter);
}

}  // namespace kiv
