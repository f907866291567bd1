// Independent codec readers for the tests: files parsed by hand and decoded with the codec
// libraries themselves (libjpeg, libpng), never with the library's own decoders, so the
// encoders and the optimiser are checked against code they do not share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec_bytes.hpp"
#include "kiv/image.hpp"

namespace kiv::test {

// A decoded raster: samples as stored (16-bit samples big-endian as in the file).
struct Raster {
  bool ok = false;
  uint32_t width = 0, height = 0;
  int channels = 0;
  int bit_depth = 0;
  int color_type = -1;  // PNG only
  Bytes pixels;
};

// Decodes a JPEG with libjpeg into its own colour space output (RGB for 3 components).
Raster decode_jpeg(const Bytes& file);

// Decodes a PNG with libpng without any transformation: the samples as the file holds them.
Raster decode_png(const Bytes& file);
// An RGBA8 image read from a PNG file on disk (libpng's simplified API), or nothing.
std::optional<Image> read_png(const std::string& path);

// One segment of a JPEG header: its marker byte and its payload (without the length field).
struct Segment {
  uint8_t marker;
  Bytes payload;
};

// SOI, the header segments up to and including SOS, then EOI when the file ends with it.
std::vector<Segment> jpeg_segments(const Bytes& file, size_t* scan_start = nullptr);

// The PNG's chunks: type and data.
struct Chunk {
  std::string type;
  Bytes data;
  uint32_t crc;
};

std::vector<Chunk> png_chunks(const Bytes& file);
// The types of png_chunks, in order.
std::vector<std::string> chunk_types(const Bytes& png);
// png_header's colour type and bit depth; -1 and -1 when the bytes do not start like a PNG.
std::pair<int, int> png_color_type_and_depth(const Bytes& png);

struct PngHeader {
  uint32_t width = 0, height = 0;
  int bit_depth = 0, color_type = -1;
};

// The IHDR of a PNG file's bytes, or nothing when they do not start like a PNG.
std::optional<PngHeader> png_header(const std::string& png);

}  // namespace kiv::test
