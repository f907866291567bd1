// Image: an image in memory in one of ten pixel layouts, and the conversions between layouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>

#include "kiv/error.hpp"

namespace kiv {

// Rows top to bottom, channels interleaved. 16-bit samples are uint16_t in host byte order,
// float samples are IEEE float (0..1 nominal).
enum class PixelLayout : uint8_t {
  l8,
  la8,
  rgb8,
  rgba8,  // 8 bits per channel
  l16,
  la16,
  rgb16,
  rgba16,  // 16 bits per channel
  rgb32f,
  rgba32f,  // 32-bit float per channel
};

constexpr unsigned channel_count(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::l8:
    case PixelLayout::l16:
      return 1;
    case PixelLayout::la8:
    case PixelLayout::la16:
      return 2;
    case PixelLayout::rgb8:
    case PixelLayout::rgb16:
    case PixelLayout::rgb32f:
      return 3;
    default:
      return 4;
  }
}
constexpr unsigned bytes_per_sample(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::l8:
    case PixelLayout::la8:
    case PixelLayout::rgb8:
    case PixelLayout::rgba8:
      return 1;
    case PixelLayout::l16:
    case PixelLayout::la16:
    case PixelLayout::rgb16:
    case PixelLayout::rgba16:
      return 2;
    default:
      return 4;
  }
}
constexpr unsigned bytes_per_pixel(PixelLayout layout) {
  return channel_count(layout) * bytes_per_sample(layout);
}
// By layout, not by content: an RGBA image whose alpha is 255 everywhere still has alpha.
constexpr bool has_alpha(PixelLayout layout) {
  return channel_count(layout) == 2 || channel_count(layout) == 4;
}
constexpr bool is_grey(PixelLayout layout) { return channel_count(layout) <= 2; }

// width x height x bytes per pixel, or nothing when the product does not fit in 64 bits.
std::optional<uint64_t> image_byte_size(uint32_t width, uint32_t height, PixelLayout layout);

// An owned, uninitialised byte buffer (malloc'd, so a fresh image costs no zero-fill).
namespace base::detail {
// Frees a malloc'd buffer, or unmaps a large buffer taken straight from the system.
struct PixelRelease {
  void* mapping = nullptr;
  size_t mapped_bytes = 0;
  void operator()(uint8_t* p) const noexcept;
};
}  // namespace base::detail

class PixelBuffer {
 public:
  PixelBuffer() = default;
  // Nothing when the memory cannot be had.
  static std::optional<PixelBuffer> allocate(size_t size);
  // The same, with every byte 0 (large buffers get the system's zero pages, at no extra cost).
  static std::optional<PixelBuffer> allocate_zeroed(size_t size);
  PixelBuffer(const PixelBuffer& other);
  PixelBuffer& operator=(const PixelBuffer& other);
  PixelBuffer(PixelBuffer&&) noexcept = default;
  PixelBuffer& operator=(PixelBuffer&&) noexcept = default;

  uint8_t* data() noexcept { return data_.get(); }
  const uint8_t* data() const noexcept { return data_.get(); }
  size_t size() const noexcept { return size_; }

 private:
  static std::optional<PixelBuffer> allocate_with(size_t size, bool zeroed);
  std::unique_ptr<uint8_t, base::detail::PixelRelease> data_;
  size_t size_ = 0;
};

struct Image {
  uint32_t width = 0;
  uint32_t height = 0;
  PixelLayout layout = PixelLayout::rgba8;
  PixelBuffer pixels;

  // A new image with uninitialised pixels; ResizeFailed-free: the caller decides the error kind,
  // so this gives nothing when the size overflows, exceeds max_bytes or cannot be allocated.
  static std::optional<Image> create(uint32_t width, uint32_t height, PixelLayout layout,
                                     uint64_t max_bytes = UINT64_MAX);
  // The same with every sample 0 (transparent black where there is alpha).
  static std::optional<Image> create_zeroed(uint32_t width, uint32_t height, PixelLayout layout,
                                            uint64_t max_bytes = UINT64_MAX);

  size_t row_bytes() const noexcept { return size_t{width} * bytes_per_pixel(layout); }
  uint8_t* row(uint32_t y) noexcept { return pixels.data() + size_t{y} * row_bytes(); }
  const uint8_t* row(uint32_t y) const noexcept { return pixels.data() + size_t{y} * row_bytes(); }
  template <class T>
  T* samples() noexcept {
    return reinterpret_cast<T*>(pixels.data());
  }
  template <class T>
  const T* samples() const noexcept {
    return reinterpret_cast<const T*>(pixels.data());
  }
};

// Layout conversions. Grey is copied into the three colour channels; 16-bit samples become
// round(v / 257) and float samples round(clamp(v, 0, 1) * 255); converting to RGB8 drops alpha,
// converting to RGBA8 adds an opaque alpha. An image already in the target layout is copied.
// They fail only when the destination cannot be allocated (a codec error naming the size).
PResult<Image> to_rgb8(const Image& image);
PResult<Image> to_rgba8(const Image& image);
// Brings 16-bit and float images to 8 bits, keeping their channels (l16 -> l8, rgba32f -> rgba8).
PResult<Image> to_8bit(const Image& image);

}  // namespace kiv
