// Thumbnails for the user interface: a small PNG of an image as a base64 data URL.
#include <utility>

#include "kiv/decode.hpp"
#include "kiv/encode.hpp"
#include "kiv/pipeline.hpp"
#include "kiv/resize.hpp"

namespace kiv {

std::string base64_encode(const uint8_t* data, size_t size) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8 | data[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  if (size - i == 1) {
    const uint32_t v = uint32_t{data[i]} << 16;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (size - i == 2) {
    const uint32_t v = uint32_t{data[i]} << 16 | uint32_t{data[i + 1]} << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

PResult<std::string> thumbnail_data_url(const Image& image, uint32_t max_edge) {
  ResizeOptions reduce;
  reduce.mode.kind = ResizeKind::longest_edge;
  reduce.mode.px = max_edge;
  reduce.filter = ResizeFilter::bilinear;
  reduce.no_upscale = true;
  auto small = resize_image(image, reduce);
  if (!small) return std::move(small).error();
  // An image kept at its size keeps its layout, which may be one PNG cannot hold (float): its
  // samples become 8-bit as they do when it is saved as PNG.
  if (!png_holds_layout(small->layout)) {
    auto eight_bit = to_8bit(*small);
    if (!eight_bit) return std::move(eight_bit).error();
    small = std::move(eight_bit);
  }
  auto png = encode_png_own_layout(*small);
  if (!png) return std::move(png).error();
  return "data:image/png;base64," + base64_encode(png->data(), png->size());
}

PResult<std::string> file_thumbnail_data_url(const std::string& path, uint32_t max_edge) {
  // The file list shows the image as stored: no EXIF orientation, whatever the settings.
  auto image = decode_image(path);
  if (!image) return std::move(image).error();
  return thumbnail_data_url(*image, max_edge);
}

}  // namespace kiv
