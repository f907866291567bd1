// PNG files made with libpng for the optimiser's tests, in any colour type and bit depth.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kiv::test {

struct PngSpec {
  uint32_t width = 0;
  uint32_t height = 0;
  int color_type = 2;  // PNG colour type 0, 2, 3, 4 or 6
  int bit_depth = 8;
  bool interlaced = false;
  // Rows as the file stores them (packed samples, 16-bit big-endian), width-dependent length.
  std::vector<std::vector<uint8_t>> rows;
  std::vector<std::array<uint8_t, 3>> palette;  // colour type 3
  std::vector<uint8_t> trns;                    // raw tRNS chunk data, when not empty
  // Extra chunks written before the image data: type and data.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> chunks;
};

std::vector<uint8_t> make_png(const PngSpec& spec);

// The chunk types of a PNG file in order (no checks beyond the lengths).
std::vector<std::string> chunk_types(const std::vector<uint8_t>& png);
// IHDR's colour type and bit depth.
std::pair<int, int> png_color_type_and_depth(const std::vector<uint8_t>& png);

}  // namespace kiv::test
