// Fixtures of the pipeline tests: small encoded files made in code and base64 decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec_readers.hpp"
#include "codec_writers.hpp"
#include "fixtures.hpp"
#include "kiv/encode.hpp"
#include "kiv/image.hpp"

namespace kiv::test {

// Writes the image as a file in the given format.
inline void write_image(const std::string& path, const Image& image, OutputFormat format) {
  auto bytes = encode_image(image, format, SaveOptions{});
  if (!bytes) throw std::runtime_error("fixture encode failed");
  write_bytes(path, std::string(bytes->begin(), bytes->end()));
}

// A JPEG whose EXIF block carries the Orientation value: an APP1 segment with a little-endian
// TIFF header and one IFD entry, inserted right after SOI.
inline std::string jpeg_with_orientation(const Image& image, uint16_t orientation) {
  auto jpeg = kiv::encode_jpeg(image, 90);
  if (!jpeg) throw std::runtime_error("fixture encode failed");
  return jpeg_with_exif(std::string(jpeg->begin(), jpeg->end()),
                        tiff_block(false, {{0x0112, 3, 1, orientation}}));
}

// Standard base64 with padding; nothing on any character outside the alphabet.
inline std::optional<std::string> base64_decode(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  if (text.size() % 4 != 0) return std::nullopt;
  std::string out;
  for (size_t i = 0; i < text.size(); i += 4) {
    uint32_t v = 0;
    int pad = 0;
    for (size_t k = 0; k < 4; ++k) {
      const char c = text[i + k];
      if (c == '=' && i + 4 == text.size() && k >= 2) {
        ++pad;
        v <<= 6;
        continue;
      }
      const int d = value(c);
      if (d < 0 || pad > 0) return std::nullopt;
      v = v << 6 | static_cast<uint32_t>(d);
    }
    out += static_cast<char>(v >> 16);
    if (pad < 2) out += static_cast<char>((v >> 8) & 0xff);
    if (pad < 1) out += static_cast<char>(v & 0xff);
  }
  return out;
}

}  // namespace kiv::test
