// The test codecs' readers (see codec_readers.hpp).
#include "codec_readers.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

namespace kiv::test {
namespace {

// `pub` must be the first member. `cinfo->err` points at it, and `jpeg_read_fail` casts that
// pointer back to the enclosing struct to reach `jump`.
struct JpegReadError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Replaces libjpeg's default `error_exit`, which would end the process. This version jumps back to
// the `setjmp` in `decode_jpeg` instead.
inline void jpeg_read_fail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegReadError*>(cinfo->err)->jump, 1);
}

// A read cursor over an in-memory file. `pos` only grows, by each request's size.
struct PngMemory {
  const Bytes* file;
  size_t pos;
};

// `png_error` longjmps to the `setjmp` in `decode_png`, so a request past the end fails the decode
// rather than reading outside the buffer.
inline void png_read_mem(png_structp png, png_bytep out, png_size_t n) {
  auto* m = static_cast<PngMemory*>(png_get_io_ptr(png));
  if (m->pos + n > m->file->size()) png_error(png, "read past the end");
  std::memcpy(out, m->file->data() + m->pos, n);
  m->pos += n;
}

}  // namespace

// Decodes a JPEG with libjpeg into its own colour space output (RGB for 3 components).
Raster decode_jpeg(const Bytes& file) {
  Raster r;
  jpeg_decompress_struct cinfo;
  JpegReadError err;
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_read_fail;
  // The jump target is set before any libjpeg call that can fail. On error, the decoder is
  // destroyed and `ok` stays false.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    r.ok = false;
    return r;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
  jpeg_read_header(&cinfo, TRUE);
  jpeg_start_decompress(&cinfo);
  r.width = cinfo.output_width;
  r.height = cinfo.output_height;
  r.channels = cinfo.output_components;
  r.bit_depth = 8;
  // Rows are packed tightly at `width`·`channels` bytes each, since every sample is one byte.
  r.pixels.resize(size_t{r.width} * r.height * r.channels);
  // Reads one scanline per call into that scanline's own row of the buffer.
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = r.pixels.data() + size_t{cinfo.output_scanline} * r.width * r.channels;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  r.ok = true;
  return r;
}

// Decodes a PNG with libpng without any transformation: the samples as the file holds them.
Raster decode_png(const Bytes& file) {
  Raster r;
  // Passing null error handlers keeps libpng's default handling, which longjmps to
  // `png_jmpbuf(png)`.
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngMemory mem{&file, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    r.ok = false;
    return r;
  }
  png_set_read_fn(png, &mem, png_read_mem);
  png_read_info(png, info);
  r.width = png_get_image_width(png, info);
  r.height = png_get_image_height(png, info);
  r.bit_depth = png_get_bit_depth(png, info);
  r.color_type = png_get_color_type(png, info);
  r.channels = png_get_channels(png, info);
  // libpng's row size accounts for bit depth and channels. Without transformations, 16-bit samples
  // stay as two big-endian bytes and depths below 8 stay packed.
  const size_t row_bytes = png_get_rowbytes(png, info);
  r.pixels.resize(row_bytes * r.height);
  for (uint32_t y = 0; y < r.height; ++y)
    png_read_row(png, r.pixels.data() + row_bytes * y, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  r.ok = true;
  return r;
}

// The format is set to RGBA only after `begin_read`, so `finish_read` converts whatever the file
// holds to 8-bit RGBA. A row stride of 0 lets libpng use the packed row size.
std::optional<Image> read_png(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) return std::nullopt;
  png.format = PNG_FORMAT_RGBA;
  auto image = Image::create(png.width, png.height, PixelLayout::rgba8);
  if (!image || png_image_finish_read(&png, nullptr, image->pixels.data(), 0, nullptr) == 0) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

// SOI, the header segments up to and including SOS, then EOI when the file ends with it.
std::vector<Segment> jpeg_segments(const Bytes& file, size_t* scan_start) {
  // A segment's length field counts its own two bytes, so the payload runs from `pos+4` for
  // `len-2` bytes and the next marker sits at `pos+2+len`. The walk stops at a byte that is not
  // 0xFF, at a segment that does not fit, or right after SOS. `scan_start` then marks where the
  // scan data begins.
  std::vector<Segment> out;
  // A file not starting with SOI yields an empty list and leaves `*scan_start` unwritten.
  if (file.size() < 2 || file[0] != 0xFF || file[1] != 0xD8) return out;
  out.push_back({0xD8, {}});
  size_t pos = 2;
  while (pos + 4 <= file.size() && file[pos] == 0xFF) {
    const uint8_t marker = file[pos + 1];
    const size_t len = be16(file, pos + 2);
    if (pos + 2 + len > file.size()) break;
    out.push_back({marker, Bytes(file.begin() + static_cast<long>(pos + 4),
                                 file.begin() + static_cast<long>(pos + 2 + len))});
    pos += 2 + len;
    if (marker == 0xDA) break;
  }
  if (scan_start) *scan_start = pos;
  // EOI is added only when the last two bytes are FF D9. Markers between the scan and the end are
  // never listed.
  if (file.size() >= 2 && file[file.size() - 2] == 0xFF && file.back() == 0xD9)
    out.push_back({0xD9, {}});
  return out;
}

std::vector<Chunk> png_chunks(const Bytes& file) {
  std::vector<Chunk> out;
  // The first 8 bytes are skipped without being checked. Each chunk takes 12 bytes of length, type
  // and CRC plus its data, and the walk stops at the first chunk that does not fit.
  size_t pos = 8;
  while (pos + 12 <= file.size()) {
    const uint32_t len = be32(file, pos);
    if (pos + 12 + len > file.size()) break;
    Chunk c;
    c.type.assign(reinterpret_cast<const char*>(file.data() + pos + 4), 4);
    c.data.assign(file.begin() + static_cast<long>(pos + 8),
                  file.begin() + static_cast<long>(pos + 8 + len));
    // The stored CRC is copied as read, not verified.
    c.crc = be32(file, pos + 8 + len);
    out.push_back(std::move(c));
    pos += 12 + len;
  }
  return out;
}

std::vector<std::string> chunk_types(const Bytes& png) {
  std::vector<std::string> types;
  for (Chunk& c : png_chunks(png)) types.push_back(std::move(c.type));
  return types;
}

std::pair<int, int> png_color_type_and_depth(const Bytes& png) {
  // Copies the bytes into a string so that `png_header` does the parsing.
  const auto header = png_header(std::string(png.begin(), png.end()));
  if (!header) return {-1, -1};
  return {header->color_type, header->bit_depth};
}

std::optional<PngHeader> png_header(const std::string& png) {
  // 33 bytes is 8 for the signature, 8 for the first chunk's length and type, 13 for IHDR data and
  // 4 for its CRC. IHDR must be the first chunk. Its width and height sit at offsets 16 and 20,
  // followed by the depth and colour-type bytes.
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      png.compare(12, 4, "IHDR") != 0) {
    return std::nullopt;
  }
  // Going through `unsigned char` keeps the depth and colour-type bytes in the range 0–255.
  auto b = [&](size_t i) { return static_cast<int>(static_cast<unsigned char>(png[i])); };
  return PngHeader{be32(png, 16), be32(png, 20), b(24), b(25)};
}

}  // namespace kiv::test
