// PNG chunk walk and libpng decoding from memory into straight RGBA.
#include "compression/png_read.hpp"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <libdeflate.h>

namespace kiv::png_opt {

namespace {

// Checks a PNG held in memory chunk by chunk and decodes its pixels into straight RGBA through
// libpng. scan_png_chunks walks the chunks itself. It checks each CRC with libdeflate, reads
// depth, colour type and interlacing from IHDR, and copies the kept ancillary chunks until IEND.
// decode_png_rgba passes the same buffer to run_libpng through a MemoryReader. The reader's
// callbacks feed bytes to libpng, and on an error they store libpng's message and jump back to the
// setjmp in run_libpng.
constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// Chunk lengths and CRCs are big-endian, so the bytes 00 00 00 0D give 13.
uint32_t read_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// t must point at four readable bytes; the compare needs no terminator.
bool is_kept_type(const char* t) {
  static constexpr const char* kKept[] = {"gAMA", "cHRM", "sRGB", "iCCP", "pHYs", "eXIf"};
  for (const char* k : kKept) {
    if (std::memcmp(t, k, 4) == 0) return true;
  }
  return false;
}

// libpng's callbacks are C functions; everything they touch is plain data, so a longjmp out
// of them skips no destructor.
struct MemoryReader {
  const uint8_t* data;
  size_t size;
  size_t offset;
  char message[200];
};

// offset only grows by lengths already checked against what is left, so the subtraction cannot
// wrap. A short read goes through png_error to record_error, which jumps away before the copy.
extern "C" void read_from_memory(png_structp png, png_bytep out, size_t length) {
  auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
  if (length > reader->size - reader->offset) png_error(png, "unexpected end of file");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

// Keeps libpng's message, cut to fit the 200-byte buffer, for decode_png_rgba to report, then
// returns to run_libpng's setjmp with a nonzero value.
extern "C" void record_error(png_structp png, png_const_charp message) {
  auto* reader = static_cast<MemoryReader*>(png_get_error_ptr(png));
  std::snprintf(reader->message, sizeof reader->message, "%s", message);
  png_longjmp(png, 1);
}

// Warnings are dropped, so they neither print nor stop the decode.
extern "C" void ignore_warning(png_structp, png_const_charp) {}

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
};

// Reads the header, sets the expanding transforms and reads every row into rows. Returns false
// with reader.message set on any libpng error. The caller owns every non-trivial object, so the
// setjmp frame holds none.
bool run_libpng(MemoryReader& reader, Header& header, uint64_t max_bytes,
                std::vector<uint8_t>& samples, std::vector<png_bytep>& rows) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, record_error,
                                           ignore_warning);
  if (png == nullptr) {
    std::snprintf(reader.message, sizeof reader.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    std::snprintf(reader.message, sizeof reader.message, "out of memory");
    return false;
  }
  // Any later png_error, including the read callback's, lands here and frees the libpng
  // structures.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  // Lifts libpng's width and height limits; the size cap is max_bytes below. One ancillary chunk
  // may take at most 64 MiB.
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(png, 64u * 1024 * 1024);
  png_read_info(png, info);

  int color_type = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &header.width, &header.height, &header.bit_depth, &color_type,
               &interlace, nullptr, nullptr);
  // The transforms below give four samples per pixel, so 1000 x 1000 at depth 16 is 8,000,000
  // bytes. The SIZE_MAX test matters where size_t is narrower than 64 bits.
  const uint64_t bytes_per_pixel = header.bit_depth == 16 ? 8 : 4;
  const uint64_t total = uint64_t{header.width} * header.height * bytes_per_pixel;
  if (total > max_bytes || total > SIZE_MAX) {
    std::snprintf(reader.message, sizeof reader.message, "image too large (%u x %u)",
                  static_cast<unsigned>(header.width), static_cast<unsigned>(header.height));
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }

  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && header.bit_depth < 8) {
    png_set_expand_gray_1_2_4_to_8(png);
  }
  // tRNS becomes a real alpha channel, and grey becomes RGB. The filler alpha is then added only
  // to images that still lack one.
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
  // Makes png_read_image run every Adam7 pass, so rows come out de-interlaced.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // The row pointers below assume this exact layout, so any other layout is refused.
  if (png_get_rowbytes(png, info) != header.width * bytes_per_pixel) {
    std::snprintf(reader.message, sizeof reader.message, "unexpected row layout");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }

  // The buffers belong to the caller: a longjmp from png_read_image skips no destructor.
  try {
    samples.resize(static_cast<size_t>(total));
    rows.resize(header.height);
  } catch (const std::bad_alloc&) {
    std::snprintf(reader.message, sizeof reader.message, "out of memory");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (png_uint_32 y = 0; y < header.height; ++y) {
    // All rows point into one contiguous buffer, row y starting y x width x bytes_per_pixel bytes
    // in.
    rows[y] = samples.data() + size_t{y} * header.width * bytes_per_pixel;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

PResult<PngLayout> scan_png_chunks(std::span<const uint8_t> png) {
  if (png.size() < 8 || std::memcmp(png.data(), kSignature, 8) != 0) {
    return PipelineError::codec("not a PNG file");
  }
  PngLayout layout;
  size_t pos = 8;
  bool first = true;
  bool seen_iend = false;
  while (!seen_iend) {
    // Each chunk is 12 bytes beyond its data (length, type, CRC), so pos never passes the end.
    if (png.size() - pos < 12) return PipelineError::codec("truncated PNG chunk");
    const uint32_t length = read_be32(png.data() + pos);
    // PNG lengths stop at 2^31 - 1. The second test makes sure the data and CRC fit.
    if (length > 0x7fffffffu || png.size() - pos - 12 < length) {
      return PipelineError::codec("truncated PNG chunk");
    }
    const uint8_t* type = png.data() + pos + 4;
    const uint8_t* data = type + 4;
    const uint32_t stored_crc = read_be32(data + length);
    // The CRC covers the type and data, not the length.
    if (libdeflate_crc32(0, type, size_t{length} + 4) != stored_crc) {
      return PipelineError::codec("PNG chunk CRC mismatch");
    }
    const char* t = reinterpret_cast<const char*>(type);
    if (first) {
      // IHDR data holds width and height, then depth at byte 8, colour type at 9 and interlace
      // method at 12.
      if (std::memcmp(t, "IHDR", 4) != 0 || length != 13) {
        return PipelineError::codec("PNG does not start with IHDR");
      }
      layout.bit_depth = data[8];
      layout.color_type = data[9];
      layout.interlaced = data[12] != 0;
      first = false;
    } else if (std::memcmp(t, "IEND", 4) == 0) {
      seen_iend = true;
    } else if (is_kept_type(t)) {
      RawChunk chunk;
      std::memcpy(chunk.type.data(), t, 4);
      chunk.data.assign(data, data + length);
      if (std::memcmp(t, "iCCP", 4) == 0) layout.has_icc_profile = true;
      layout.kept.push_back(std::move(chunk));
    }
    pos += size_t{length} + 12;
  }
  return layout;
}

PResult<RgbaPixels> decode_png_rgba(std::span<const uint8_t> png, uint64_t max_bytes) {
  MemoryReader reader{png.data(), png.size(), 0, {}};
  Header header;
  RgbaPixels pixels;
  std::vector<png_bytep> rows;
  if (!run_libpng(reader, header, max_bytes, pixels.samples, rows)) {
    return PipelineError::codec(std::string("PNG decoding failed: ") + reader.message);
  }
  pixels.width = header.width;
  pixels.height = header.height;
  pixels.depth = header.bit_depth == 16 ? 16 : 8;
  return pixels;
}

}  // namespace kiv::png_opt
