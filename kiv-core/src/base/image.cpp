// Pixel buffers, image creation with checked sizes, and the conversions between layouts.
#include "kiv/image.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/huge_pages.hpp"
#include "base/pixel_rows.hpp"

namespace kiv {

// The byte count is width times height times the layout's bytes per pixel, or nothing when that
// product would pass 64 bits. For example, 6000 by 4000 RGBA8 gives 24,000,000 pixels times 4,
// which is 96,000,000 bytes.
std::optional<uint64_t> image_byte_size(uint32_t width, uint32_t height, PixelLayout layout) {
  // Two u32 factors and a small third one: the product of the first two always fits in 64 bits.
  uint64_t pixels = uint64_t{width} * uint64_t{height};
  uint64_t bpp = bytes_per_pixel(layout);
  if (pixels > UINT64_MAX / bpp) return std::nullopt;
  return pixels * bpp;
}

// A buffer from map_huge_pages carries its mapping and the size that was asked for.
// unmap_huge_pages rounds that size up to whole 2 MiB pages again, so the size must be the one
// passed to map_huge_pages. Every other buffer came from malloc or calloc.
void base::detail::PixelRelease::operator()(uint8_t* p) const noexcept {
  if (mapping != nullptr) {
    base::detail::unmap_huge_pages(mapping, mapped_bytes);
    return;
  }
  std::free(p);
}

// A size of 0 gives an empty buffer, not a failure. Blocks of at least kHugeMappingMin first try a
// mapping of their own. When the system gives none, they fall back to malloc, like smaller blocks.
// Only a failed malloc or calloc gives nothing.
std::optional<PixelBuffer> PixelBuffer::allocate_with(size_t size, bool zeroed) {
  PixelBuffer buffer;
  if (size == 0) return buffer;
  if (size >= base::detail::kHugeMappingMin) {
    if (void* mapping = base::detail::map_huge_pages(size)) {
      buffer.data_ = std::unique_ptr<uint8_t, base::detail::PixelRelease>(
          static_cast<uint8_t*>(mapping), base::detail::PixelRelease{mapping, size});
      buffer.size_ = size;
      // The zeroed flag needs no work here.
      return buffer;  // fresh mappings read as zero
    }
  }
  // calloc is used only when zero bytes are asked for. Otherwise the contents are left as malloc
  // leaves them.
  auto* p = static_cast<uint8_t*>(zeroed ? std::calloc(size, 1) : std::malloc(size));
  if (p == nullptr) return std::nullopt;
  buffer.data_.reset(p);
  buffer.size_ = size;
  return buffer;
}

std::optional<PixelBuffer> PixelBuffer::allocate(size_t size) { return allocate_with(size, false); }

std::optional<PixelBuffer> PixelBuffer::allocate_zeroed(size_t size) {
  return allocate_with(size, true);
}

// A constructor cannot return an empty optional, so a failed allocation is thrown as
// std::bad_alloc. An unzeroed buffer is enough because memcpy overwrites every byte.
PixelBuffer::PixelBuffer(const PixelBuffer& other) {
  if (other.size_ == 0) return;
  auto copy = allocate(other.size_);
  if (!copy) throw std::bad_alloc();
  std::memcpy(copy->data(), other.data(), other.size_);
  *this = std::move(*copy);
}

// The copy is made before anything is replaced. If it throws, this buffer keeps its old contents.
PixelBuffer& PixelBuffer::operator=(const PixelBuffer& other) {
  if (this != &other) {
    PixelBuffer copy(other);
    *this = std::move(copy);
  }
  return *this;
}

namespace {

std::optional<Image> create_image(uint32_t width, uint32_t height, PixelLayout layout,
                                  uint64_t max_bytes, bool zeroed) {
  auto size = image_byte_size(width, height, layout);
  // Sizes are refused when they pass the caller's cap, or when they pass what size_t can hold
  // where it is narrower than 64 bits.
  if (!size || *size > max_bytes || *size > SIZE_MAX) return std::nullopt;
  const auto bytes = static_cast<size_t>(*size);
  auto buffer = zeroed ? PixelBuffer::allocate_zeroed(bytes) : PixelBuffer::allocate(bytes);
  if (!buffer) return std::nullopt;
  Image image;
  image.width = width;
  image.height = height;
  image.layout = layout;
  image.pixels = std::move(*buffer);
  return image;
}

}  // namespace

std::optional<Image> Image::create(uint32_t width, uint32_t height, PixelLayout layout,
                                   uint64_t max_bytes) {
  return create_image(width, height, layout, max_bytes, false);
}

std::optional<Image> Image::create_zeroed(uint32_t width, uint32_t height, PixelLayout layout,
                                          uint64_t max_bytes) {
  return create_image(width, height, layout, max_bytes, true);
}

namespace {

// Rounds to the nearest of 256 steps. 257·k maps back to k exactly, and 65535 gives (65535 + 128)
// / 257 = 255.
inline uint8_t from16(uint16_t v) { return static_cast<uint8_t>((uint32_t{v} + 128) / 257); }
// Values are clamped to [0, 1] and rounded. For example, 0.5 gives lround(127.5) = 128.
inline uint8_t from_float(float v) {
  if (!(v > 0.0f)) return 0;  // NaN and negatives
  if (v >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(v * 255.0f));
}

inline uint8_t to8(uint8_t v) { return v; }
inline uint8_t to8(uint16_t v) { return from16(v); }
inline uint8_t to8(float v) { return from_float(v); }

// A failed creation becomes the allocation error for these dimensions.
PResult<Image> make(uint32_t w, uint32_t h, PixelLayout layout) {
  auto image = Image::create(w, h, layout);
  if (!image) return allocation_error(w, h);
  return std::move(*image);
}

// One loop per source sample type, channel count and target, so that the common conversions
// (RGB8 to RGBA8 before the effects stage, for example) run without a branch per sample.
template <class T, unsigned InCh, bool AlphaOut>
void convert_pixels(const T* in, uint8_t* out, size_t n) {
  // One or two channels are grey, so the grey sample goes to R, G and B. With alpha out, the last
  // sample of a two- or four-channel source is the alpha; sources without alpha get 255 (opaque).
  // Without alpha out, a source alpha is dropped.
  for (size_t i = 0; i < n; ++i, in += InCh, out += AlphaOut ? 4 : 3) {
    if constexpr (InCh <= 2) {
      out[0] = out[1] = out[2] = to8(in[0]);
    } else {
      out[0] = to8(in[0]);
      out[1] = to8(in[1]);
      out[2] = to8(in[2]);
    }
    if constexpr (AlphaOut) out[3] = (InCh == 2 || InCh == 4) ? to8(in[InCh - 1]) : 255;
  }
}

template <class T, bool AlphaOut>
void convert_from(const uint8_t* bytes, unsigned channels, size_t n, uint8_t* out) {
  const T* in = reinterpret_cast<const T*>(bytes);
  switch (channels) {
    case 1:
      convert_pixels<T, 1, AlphaOut>(in, out, n);
      break;
    case 2:
      convert_pixels<T, 2, AlphaOut>(in, out, n);
      break;
    case 3:
      convert_pixels<T, 3, AlphaOut>(in, out, n);
      break;
    // Four channels and any other count take the four-channel loop.
    default:
      convert_pixels<T, 4, AlphaOut>(in, out, n);
      break;
  }
}

template <bool AlphaOut>
void widen(const uint8_t* in, PixelLayout layout, size_t n, uint8_t* out) {
  const PixelLayout target = AlphaOut ? PixelLayout::rgba8 : PixelLayout::rgb8;
  // A source already in the target layout is copied byte for byte.
  if (layout == target) {
    std::memcpy(out, in, n * bytes_per_pixel(target));
    return;
  }
  switch (bytes_per_sample(layout)) {
    case 1:
      convert_from<uint8_t, AlphaOut>(in, channel_count(layout), n, out);
      break;
    case 2:
      convert_from<uint16_t, AlphaOut>(in, channel_count(layout), n, out);
      break;
    // Sample sizes other than 1 and 2 are read as float.
    default:
      convert_from<float, AlphaOut>(in, channel_count(layout), n, out);
      break;
  }
}

template <bool AlphaOut>
PResult<Image> convert(const Image& src) {
  const PixelLayout target = AlphaOut ? PixelLayout::rgba8 : PixelLayout::rgb8;
  auto made = make(src.width, src.height, target);
  if (!made) return made;
  Image dst = std::move(made).value();
  // A zero width or height gives an empty buffer with nothing to convert.
  if (dst.pixels.size() == 0) return dst;
  widen<AlphaOut>(src.pixels.data(), src.layout, size_t{src.width} * src.height, dst.pixels.data());
  return dst;
}

template <class T>
void narrow(const Image& src, uint8_t* out) {
  const T* in = src.samples<T>();
  // Counts samples, not pixels, because the channel count stays the same.
  const size_t n = size_t{src.width} * src.height * channel_count(src.layout);
  for (size_t i = 0; i < n; ++i) out[i] = to8(in[i]);
}

}  // namespace

void base::detail::widen_pixels(const uint8_t* in, PixelLayout layout, size_t pixels, bool alpha,
                                uint8_t* out) {
  if (alpha) {
    widen<true>(in, layout, pixels, out);
  } else {
    widen<false>(in, layout, pixels, out);
  }
}

PResult<Image> to_rgb8(const Image& image) { return convert<false>(image); }
PResult<Image> to_rgba8(const Image& image) { return convert<true>(image); }

// Keeps the channel count and changes only the sample type to 8 bits.
PResult<Image> to_8bit(const Image& image) {
  PixelLayout target;
  switch (channel_count(image.layout)) {
    case 1:
      target = PixelLayout::l8;
      break;
    case 2:
      target = PixelLayout::la8;
      break;
    case 3:
      target = PixelLayout::rgb8;
      break;
    default:
      target = PixelLayout::rgba8;
      break;
  }
  auto made = make(image.width, image.height, target);
  if (!made) return made;
  Image dst = std::move(made).value();
  if (dst.pixels.size() == 0) return dst;
  switch (bytes_per_sample(image.layout)) {
    case 1:
      // One-byte samples with the same channel count are already the target's bytes.
      std::memcpy(dst.pixels.data(), image.pixels.data(), dst.pixels.size());
      break;
    case 2:
      narrow<uint16_t>(image, dst.pixels.data());
      break;
    default:
      narrow<float>(image, dst.pixels.data());
      break;
  }
  return dst;
}

}  // namespace kiv
