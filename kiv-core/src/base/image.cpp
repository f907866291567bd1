// Pixel buffers, image creation with checked sizes, and the conversions between layouts.
#include "kiv/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace kiv {

std::optional<uint64_t> image_byte_size(uint32_t width, uint32_t height, PixelLayout layout) {
  // Two u32 factors and a small third one: the product of the first two always fits in 64 bits.
  uint64_t pixels = uint64_t{width} * uint64_t{height};
  uint64_t bpp = bytes_per_pixel(layout);
  if (pixels > UINT64_MAX / bpp) return std::nullopt;
  return pixels * bpp;
}

std::optional<PixelBuffer> PixelBuffer::allocate(size_t size) {
  PixelBuffer buffer;
  if (size == 0) return buffer;
  auto* p = static_cast<uint8_t*>(std::malloc(size));
  if (p == nullptr) return std::nullopt;
  buffer.data_.reset(p);
  buffer.size_ = size;
  return buffer;
}

PixelBuffer::PixelBuffer(const PixelBuffer& other) {
  if (other.size_ == 0) return;
  auto* p = static_cast<uint8_t*>(std::malloc(other.size_));
  if (p == nullptr) throw std::bad_alloc();
  std::memcpy(p, other.data(), other.size_);
  data_.reset(p);
  size_ = other.size_;
}

PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
  if (this != &other) {
    PixelBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

std::optional<Image> Image::create(uint32_t width, uint32_t height, PixelLayout layout,
                                   uint64_t max_bytes) {
  auto size = image_byte_size(width, height, layout);
  if (!size || *size > max_bytes || *size > SIZE_MAX) return std::nullopt;
  auto buffer = PixelBuffer::allocate(static_cast<size_t>(*size));
  if (!buffer) return std::nullopt;
  Image image;
  image.width = width;
  image.height = height;
  image.layout = layout;
  image.pixels = std::move(*buffer);
  return image;
}

namespace {

inline uint8_t from16(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} + 128) / 257); }
inline uint8_t from_float(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and negatives
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

// Reads channel c of pixel i of any layout as an 8-bit value.
struct Sampler {
  const Image& img;
  unsigned channels = channel_count(img.layout);
  unsigned depth = bytes_per_sample(img.layout);
  uint8_t get(size_t index) const {
    switch (depth) {
      case 1: return img.samples<uint8_t>()[index];
      case 2: return from16(img.samples<uint16_t>()[index]);
      default: return from_float(img.samples<float>()[index]);
    }
  }
};

PResult<Image> make(uint32_t w, uint32_t h, PixelLayout layout) {
  auto image = Image::create(w, h, layout);
  if (!image) {
    return PipelineError::codec("unable to allocate a " + std::to_string(w) + "x" +
                                std::to_string(h) + " image buffer");
  }
  return std::move(*image);
}

PResult<Image> convert(const Image& src, bool alpha_out) {
  PixelLayout target = alpha_out ? PixelLayout::rgba8 : PixelLayout::rgb8;
  auto made = make(src.width, src.height, target);
  if (!made) return made;
  Image dst = std::move(made).value();
  if (src.layout == target) {
    if (src.pixels.size() > 0) std::memcpy(dst.pixels.data(), src.pixels.data(), src.pixels.size());
    return dst;
  }
  Sampler s{src};
  const size_t n = size_t{src.width} * src.height;
  const unsigned out_ch = alpha_out ? 4 : 3;
  uint8_t* out = dst.pixels.data();
  const bool grey = s.channels <= 2;
  const bool src_alpha = s.channels == 2 || s.channels == 4;
  for (size_t i = 0; i < n; ++i) {
    const size_t base = i * s.channels;
    if (grey) {
      uint8_t v = s.get(base);
      out[0] = out[1] = out[2] = v;
    } else {
      out[0] = s.get(base);
      out[1] = s.get(base + 1);
      out[2] = s.get(base + 2);
    }
    if (alpha_out) out[3] = src_alpha ? s.get(base + s.channels - 1) : 255;
    out += out_ch;
  }
  return dst;
}

}  // namespace

PResult<Image> to_rgb8(const Image& image) { return convert(image, false); }
PResult<Image> to_rgba8(const Image& image) { return convert(image, true); }

PResult<Image> to_8bit(const Image& image) {
  PixelLayout target;
  switch (channel_count(image.layout)) {
    case 1: target = PixelLayout::l8; break;
    case 2: target = PixelLayout::la8; break;
    case 3: target = PixelLayout::rgb8; break;
    default: target = PixelLayout::rgba8; break;
  }
  auto made = make(image.width, image.height, target);
  if (!made) return made;
  Image dst = std::move(made).value();
  Sampler s{image};
  const size_t n = size_t{image.width} * image.height * s.channels;
  for (size_t i = 0; i < n; ++i) dst.pixels.data()[i] = s.get(i);
  return dst;
}

}  // namespace kiv
