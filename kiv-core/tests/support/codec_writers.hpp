// Independent codec writers for the tests: fixtures written with the codec libraries themselves
// (libjpeg, libpng, libwebp, giflib, libtiff) and by hand, never with the library's own
// encoders, so the decoders and the optimiser are checked against code they do not share.
#pragma once

#include <gif_lib.h>
#include <png.h>
#include <tiffio.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "codec_bytes.hpp"
#include "fixtures.hpp"
#include "kiv/image.hpp"

namespace kiv::test {

// ---- chunks and blocks by hand ----

// One PNG chunk: length, type, data, CRC.
std::string png_chunk(const std::string& type, const std::string& data);
// Inserts a chunk into a PNG file, before the first chunk of type `before` (for example "IDAT"
// or "IEND").
std::string png_insert_chunk(const std::string& png, const std::string& chunk,
                             const std::string& before);

// A TIFF structure (header and IFD0, optionally IFD1) holding the given entries.
struct IfdEntry {
  uint16_t tag;
  uint16_t type;
  uint32_t count;
  uint32_t value;  // inline value (already placed as the type wants) or offset
};

// Builds "II*\0" or "MM\0*" + IFD0 (+ IFD1). Inline SHORT/BYTE values are placed at the start of
// the value field in the block's byte order.
std::string tiff_block(bool big_endian, const std::vector<IfdEntry>& ifd0,
                       const std::vector<IfdEntry>& ifd1 = {});
// A block with a Make entry and the Orientation value.
std::string orientation_block(uint32_t orientation, bool big_endian = false);
// Inserts an APP1 Exif segment right after SOI.
std::string jpeg_with_exif(const std::string& jpeg, const std::string& tiff);

// ---- BMP by hand ----

// A BMP file as one value: its info header's fields (a 12-byte core header, 40-byte or a V2 to
// V5 header), bit-field masks, palette and the pixel rows as stored.
struct BmpFile {
  uint32_t header_size = 40;
  int32_t width = 2;
  int32_t height = 2;
  uint16_t bpp = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;    // written inside V2+ headers, or after a 40-byte header
  std::vector<uint32_t> palette;  // 0x00RRGGBB
  uint32_t colors_used = 0;
  std::string pixels;  // rows as stored, padding included

  std::string bytes() const;
};

// ---- WebP containers by hand ----

// A RIFF WEBP file holding the given chunks.
std::string webp_riff(const std::string& chunks);
// A VP8X chunk with the given flags and canvas size.
std::string webp_vp8x(uint8_t flags, uint32_t width, uint32_t height);
// One ANMF chunk holding a lossless frame at (x, y) (even offsets).
std::string webp_anmf(const Image& frame, uint32_t x, uint32_t y);

// ---- JPEG ----

// Encodes RGB8 or L8 pixels (or CMYK when cmyk is true: 4 bytes per pixel, Adobe marker), in
// one scan or in libjpeg's usual progression.
std::string encode_jpeg(const uint8_t* pixels, uint32_t w, uint32_t h, int components,
                        int quality = 100, bool cmyk = false, bool progressive = false);
std::string encode_jpeg(const Image& img, int quality = 100, bool progressive = false);

// An RGB8 image of 8x8 blocks of distinct flat colours: survives JPEG at quality 100 almost
// exactly, so corners can be compared after orientation.
Image block_image(uint32_t bw, uint32_t bh);

// ---- PNG ----

// The header of a PNG file in any colour type and bit depth.
struct PngSpec {
  uint32_t width = 0, height = 0;
  int color_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  bool interlace = false;
  std::vector<png_color> palette;
  std::vector<png_byte> trans;  // palette alpha
  std::optional<png_color_16> trans_color;
};

// A whole PNG file as one value: its header, its rows as the file stores them (packed samples,
// 16-bit big-endian) and extra chunks, written after the palette and before the image data.
struct PngFile : PngSpec {
  std::vector<Bytes> rows;
  std::vector<std::pair<std::string, Bytes>> chunks;  // type and data
};

// The given rows (packed bytes in PNG order, big-endian 16-bit samples) as a PNG file.
std::string encode_png(const PngSpec& spec, const std::vector<std::string>& rows);
std::string encode_png(const PngFile& file);
// An 8-bit or 16-bit image in any of the eight integer layouts, as a PNG.
std::string encode_png(const Image& img, bool interlace = false);
// An RGBA8 image as a PNG file on disk (libpng's simplified API); false when it cannot.
bool write_png(const std::string& path, const Image& image);

// ---- WebP ----

std::string encode_webp_lossless(const Image& img);
// A lossy WebP at the quality; an RGBA8 image keeps its alpha in an ALPH chunk, compressed
// losslessly when alpha_lossless (method 1), else stored as it is (method 0).
std::string encode_webp_lossy(const Image& img, float quality, bool alpha_lossless = true);

// ---- GIF ----

struct GifFrame {
  int left, top, width, height;
  bool interlace = false;
  int transparent = -1;
  std::vector<GifColorType> local_colors;  // empty: use the global table
  std::vector<uint8_t> indices;            // width x height, rows top to bottom
};

std::string encode_gif(int sw, int sh, const std::vector<GifColorType>& global,
                       const std::vector<GifFrame>& frames);

// ---- TIFF ----

struct TiffSpec {
  TiffSpec(uint32_t w, uint32_t h, uint16_t samples, uint16_t bits, uint16_t photo,
           uint16_t format = SAMPLEFORMAT_UINT)
      : width(w), height(h), spp(samples), bps(bits), photometric(photo), sample_format(format) {}
  uint32_t width, height;
  uint16_t spp, bps;
  uint16_t photometric;
  bool photometric_tag = true;  // false: left out of the file
  uint16_t sample_format = SAMPLEFORMAT_UINT;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t compression = COMPRESSION_NONE;
  uint32_t tile = 0;  // tile side, 0 for strips
  uint32_t rows_per_strip = 1;
  uint16_t extra = EXTRASAMPLE_UNASSALPHA;
  uint16_t orientation = 0;        // 0: tag left out
  std::vector<uint16_t> colormap;  // palette: 3 x 2^bps entries
};

// Writes a TIFF file; `data` holds the samples contiguously (host order), rows top to bottom.
void write_tiff(const std::string& path, const TiffSpec& s, const void* data);

}  // namespace kiv::test
