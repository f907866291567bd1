// Reading and writing RGBA8 PNG files for the effects tests (libpng's simplified API).
#pragma once

#include <png.h>

#include <optional>
#include <string>

#include "kiv/image.hpp"

namespace kiv::test {

// Encodes the image as a PNG file at path and returns true only if libpng reports success.
inline bool write_png(const std::string& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  // A row stride of 0 makes libpng read rows as packed width * 4 bytes, so the pixels must have no
  // row padding.
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

inline std::optional<Image> read_png(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
  // Set after the header is read, this makes libpng convert any stored colour type and depth to
  // 8-bit RGBA when the read finishes.
  png.format = PNG_FORMAT_RGBA;
  auto image = Image::create(png.width, png.height, PixelLayout::rgba8);
  if (!image || png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

}  // namespace kiv::test
