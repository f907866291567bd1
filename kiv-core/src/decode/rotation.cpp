// Rotation: the pipeline's rotate stage, and the eight transforms behind it and behind EXIF
// orientation, on every layout: quarter turns, half turn, mirrors and the two diagonal flips,
// each done in one pass. It lives in the decode module because the decoder turns images upright
// by their EXIF orientation (orientation.cpp) with the same transforms.
#include "decode/rotation.hpp"

#include <algorithm>
#include <cstring>

#include "kiv/decode.hpp"

namespace kiv {
namespace {

template <size_t N>
struct Px {
  uint8_t b[N];
};

// The transforms that swap width and height: destination (dx, dy) takes source (sx, sy).
enum class Turn { cw90, cw270, transpose, transverse };

template <size_t N>
void turn_pixels(const uint8_t* src_bytes, uint8_t* dst_bytes, uint32_t w, uint32_t h, Turn turn) {
  const auto* src = reinterpret_cast<const Px<N>*>(src_bytes);
  auto* dst = reinterpret_cast<Px<N>*>(dst_bytes);
  // The destination is h wide and w high. Work in tiles so both sides stay in cache.
  constexpr uint32_t kTile = 32;
  const size_t dw = h;
  for (uint32_t ty = 0; ty < h; ty += kTile) {
    const uint32_t ye = std::min(h, ty + kTile);
    for (uint32_t tx = 0; tx < w; tx += kTile) {
      const uint32_t xe = std::min(w, tx + kTile);
      for (uint32_t y = ty; y < ye; ++y) {
        const Px<N>* srow = src + size_t{y} * w;
        for (uint32_t x = tx; x < xe; ++x) {
          size_t dx, dy;
          switch (turn) {
            case Turn::cw90:
              dx = h - 1 - y;
              dy = x;
              break;
            case Turn::cw270:
              dx = y;
              dy = w - 1 - x;
              break;
            case Turn::transpose:
              dx = y;
              dy = x;
              break;
            default:
              dx = h - 1 - y;
              dy = w - 1 - x;
              break;
          }
          dst[dy * dw + dx] = srow[x];
        }
      }
    }
  }
}

template <size_t N>
void mirror_rows(uint8_t* bytes, uint32_t w, uint32_t h) {
  auto* px = reinterpret_cast<Px<N>*>(bytes);
  for (uint32_t y = 0; y < h; ++y) std::reverse(px + size_t{y} * w, px + size_t{y} * w + w);
}

template <size_t N>
void reverse_all(uint8_t* bytes, uint32_t w, uint32_t h) {
  auto* px = reinterpret_cast<Px<N>*>(bytes);
  std::reverse(px, px + size_t{w} * h);
}

void mirror_columns(uint8_t* bytes, size_t row_bytes, uint32_t h) {
  for (uint32_t top = 0, bottom = h - 1; h > 0 && top < bottom; ++top, --bottom) {
    std::swap_ranges(bytes + size_t{top} * row_bytes, bytes + size_t{top} * row_bytes + row_bytes,
                     bytes + size_t{bottom} * row_bytes);
  }
}

template <template <size_t> class Fn, class... Args>
void by_pixel_size(unsigned bpp, Args&&... args) {
  switch (bpp) {
    case 1:
      Fn<1>::run(args...);
      break;
    case 2:
      Fn<2>::run(args...);
      break;
    case 3:
      Fn<3>::run(args...);
      break;
    case 4:
      Fn<4>::run(args...);
      break;
    case 6:
      Fn<6>::run(args...);
      break;
    case 8:
      Fn<8>::run(args...);
      break;
    case 12:
      Fn<12>::run(args...);
      break;
    default:
      Fn<16>::run(args...);
      break;
  }
}

template <size_t N>
struct TurnFn {
  static void run(const uint8_t* s, uint8_t* d, uint32_t w, uint32_t h, Turn t) {
    turn_pixels<N>(s, d, w, h, t);
  }
};
template <size_t N>
struct MirrorFn {
  static void run(uint8_t* b, uint32_t w, uint32_t h) { mirror_rows<N>(b, w, h); }
};
template <size_t N>
struct ReverseFn {
  static void run(uint8_t* b, uint32_t w, uint32_t h) { reverse_all<N>(b, w, h); }
};

PResult<Image> turned(const Image& image, Turn turn) {
  auto out = Image::create(image.height, image.width, image.layout);
  if (!out) return allocation_error(image.height, image.width);
  by_pixel_size<TurnFn>(bytes_per_pixel(image.layout), image.pixels.data(), out->pixels.data(),
                        image.width, image.height, turn);
  return std::move(*out);
}

// The mirrors and the half turn keep the size, so they work in place.
Image mirrored_h(Image image) {
  by_pixel_size<MirrorFn>(bytes_per_pixel(image.layout), image.pixels.data(), image.width,
                          image.height);
  return image;
}
Image mirrored_v(Image image) {
  mirror_columns(image.pixels.data(), image.row_bytes(), image.height);
  return image;
}
Image half_turned(Image image) {
  by_pixel_size<ReverseFn>(bytes_per_pixel(image.layout), image.pixels.data(), image.width,
                           image.height);
  return image;
}

}  // namespace

PResult<Image> rotate_image(Image image, Rotation rotation) {
  if (image.pixels.size() == 0) {
    if (rotation == Rotation::cw90 || rotation == Rotation::cw270)
      std::swap(image.width, image.height);
    return image;
  }
  switch (rotation) {
    case Rotation::none:
      return image;
    case Rotation::cw90:
      return turned(image, Turn::cw90);
    case Rotation::cw180:
      return half_turned(std::move(image));
    case Rotation::cw270:
      return turned(image, Turn::cw270);
    case Rotation::flip_h:
      return mirrored_h(std::move(image));
    case Rotation::flip_v:
      return mirrored_v(std::move(image));
  }
  return image;
}

namespace decode::detail {

PResult<Image> flip_diagonally(Image image, Diagonal diagonal) {
  if (image.pixels.size() == 0) {
    std::swap(image.width, image.height);
    return image;
  }
  return turned(image, diagonal == Diagonal::transpose ? Turn::transpose : Turn::transverse);
}

}  // namespace decode::detail

}  // namespace kiv
