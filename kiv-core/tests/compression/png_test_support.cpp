// PNG files made with libpng for the optimiser's tests.
#include "png_test_support.hpp"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace kiv::test {

namespace {

// libpng's write callback: the io pointer is the vector given to png_set_write_fn, so each write
// appends to it.
void append(png_structp png, png_bytep data, size_t n) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + n);
}
// Nothing to flush, since the output lives in memory.
void no_flush(png_structp) {}

}  // namespace

std::vector<uint8_t> make_png(const PngSpec& spec) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, append, no_flush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    std::vector<png_color> colors;
    for (const auto& c : spec.palette) colors.push_back({c[0], c[1], c[2]});
    png_set_PLTE(png, info, colors.data(), static_cast<int>(colors.size()));
  }
  if (!spec.trns.empty()) {
    if (spec.color_type == 3) {
      png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
    } else {
      png_color_16 key{};
      // For grey and RGB, tRNS holds 16-bit big-endian samples: grey in bytes 0–1; red, green and
      // blue in 0–1, 2–3 and 4–5.
      auto v = [&](size_t i) {
        return static_cast<png_uint_16>(spec.trns[i] << 8 | spec.trns[i + 1]);
      };
      if (spec.color_type == 0) {
        key.gray = v(0);
      } else {
        key.red = v(0);
        key.green = v(2);
        key.blue = v(4);
      }
      png_set_tRNS(png, info, nullptr, 0, &key);
    }
  }
  std::vector<png_unknown_chunk> unknown;
  for (const auto& [type, data] : spec.chunks) {
    png_unknown_chunk chunk{};
    std::memcpy(chunk.name, type.data(), 4);
    chunk.data = const_cast<png_bytep>(data.data());
    chunk.size = data.size();
    // PNG_HAVE_PLTE places each extra chunk after any PLTE and before the image data.
    chunk.location = PNG_HAVE_PLTE;
    unknown.push_back(chunk);
  }
  if (!unknown.empty()) {
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_unknown_chunks(png, info, unknown.data(), static_cast<int>(unknown.size()));
  }
  png_write_info(png, info);
  std::vector<png_bytep> rows;
  for (const auto& row : spec.rows) rows.push_back(const_cast<png_bytep>(row.data()));
  // png_write_image takes whole rows and runs the Adam7 passes itself when the file is interlaced.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::vector<std::string> chunk_types(const std::vector<uint8_t>& png) {
  std::vector<std::string> types;
  // Starts past the 8-byte signature; each chunk is a 4-byte length, a 4-byte type, the data and a
  // 4-byte CRC, hence 12 plus the length.
  size_t pos = 8;
  while (pos + 12 <= png.size()) {
    const uint32_t length = uint32_t{png[pos]} << 24 | uint32_t{png[pos + 1]} << 16 |
                            uint32_t{png[pos + 2]} << 8 | png[pos + 3];
    types.emplace_back(reinterpret_cast<const char*>(png.data() + pos + 4), 4);
    pos += size_t{length} + 12;
  }
  return types;
}

std::pair<int, int> png_color_type_and_depth(const std::vector<uint8_t>& png) {
  if (png.size() < 29) return {-1, -1};
  // IHDR data starts at 16, so depth is byte 24 and colour type byte 25, returned as (type,
  // depth); files under 29 bytes give (-1, -1).
  return {png[25], png[24]};
}

}  // namespace kiv::test
