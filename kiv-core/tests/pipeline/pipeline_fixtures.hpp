// Fixtures of the pipeline tests: small encoded files made in code, PNG header reading,
// base64 decoding.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  auto jpeg = encode_jpeg(image, 90);
  if (!jpeg) throw std::runtime_error("fixture encode failed");
  const unsigned char tiff[] = {
      'I',
      'I',
      42,
      0,
      8,
      0,
      0,
      0,  // header, IFD at 8
      1,
      0,  // one entry
      0x12,
      0x01,
      3,
      0,
      1,
      0,
      0,
      0,  // Orientation, SHORT, count 1
      static_cast<unsigned char>(orientation),
      0,
      0,
      0,
      0,
      0,
      0,
      0,  // no next IFD
  };
  std::string app1 = "\xFF\xE1";
  const size_t length = 2 + 6 + sizeof(tiff);
  app1 += static_cast<char>(length >> 8);
  app1 += static_cast<char>(length & 0xff);
  app1 += std::string("Exif\0\0", 6);
  app1.append(reinterpret_cast<const char*>(tiff), sizeof(tiff));
  std::string out(jpeg->begin(), jpeg->end());
  out.insert(2, app1);
  return out;
}

struct PngHeader {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = -1;
};

// The IHDR of a PNG file's bytes, or nothing when they do not start like a PNG.
inline std::optional<PngHeader> png_header(const std::string& png) {
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(png[i])); };
  auto be32 = [&](size_t i) { return b(i) << 24 | b(i + 1) << 16 | b(i + 2) << 8 | b(i + 3); };
  return PngHeader{be32(16), be32(20), static_cast<int>(b(24)), static_cast<int>(b(25))};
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
