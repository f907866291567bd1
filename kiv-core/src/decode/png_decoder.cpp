// PNG through libpng: palettes become RGB8 (RGBA8 with tRNS), grey below 8 bits becomes grey8,
// 16-bit samples stay 16-bit in host byte order, interlaced images are combined, and an
// animated PNG gives its default image (the animation chunks are skipped as unknown). The PNG
// optimiser reads its files here too, from memory as straight RGBA at their own depth.
//
// libpng reports errors with longjmp to png_jmpbuf; as with libjpeg, every libpng call sits in a
// setjmp function whose frame holds no C++ object with a destructor.
#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/byte_order.hpp"
#include "decode/formats.hpp"
#include "decode/png_rgba.hpp"

namespace kiv::decode::detail {
namespace {

using base::detail::be32;
using base::detail::kPngSignature;

// The most libpng may allocate for any one chunk other than the image data. The chunks it still
// reads whole (PLTE, tRNS) are below 1 KiB; a larger one is skipped with a warning.
constexpr png_alloc_size_t kMaxChunkBytes = 1u << 20;

// The ancillary chunks libpng knows but the decoder has no use for. libpng would read several of
// them whole into memory of the size their header declares (2 GB from a file of 41 bytes), so
// they are skipped like unknown chunks. tRNS is the one ancillary chunk the pixels need.
constexpr png_byte kSkippedChunks[] =
    "bKGD\0cHRM\0eXIf\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0sCAL\0sPLT\0sRGB\0"
    "tEXt\0tIME\0zTXt";
constexpr int kSkippedChunkCount = 17;
static_assert(sizeof kSkippedChunks == kSkippedChunkCount * 5);

struct Context {
  Reader* reader = nullptr;
  char message[256] = {};
  char warning[200] = {};  // the last warning, which explains a refused IHDR
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_uint_32 width = 0, height = 0;
  int channels = 0, bit_depth = 0;
};

extern "C" void on_png_error(png_structp png, png_const_charp text) {
  auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
  if (text == nullptr) text = "PNG error";
  if (std::strcmp(text, "Invalid IHDR data") == 0 && ctx->warning[0] != '\0') {
    std::snprintf(ctx->message, sizeof ctx->message, "%s: %.200s", text, ctx->warning);
  } else {
    std::snprintf(ctx->message, sizeof ctx->message, "%s", text);
  }
  png_longjmp(png, 1);
}

extern "C" void on_png_warning(png_structp png, png_const_charp text) {
  auto* ctx = static_cast<Context*>(png_get_error_ptr(png));
  std::snprintf(ctx->warning, sizeof ctx->warning, "%s", text != nullptr ? text : "");
}

extern "C" void on_png_read(png_structp png, png_bytep out, size_t size) {
  auto* ctx = static_cast<Context*>(png_get_io_ptr(png));
  if (ctx->reader->read(out, size) != size) png_error(png, "Read Error: the file ends early");
}

// libpng's two row buffers (the row being read and the one before it, which the filters need),
// each as wide as the row its transforms make of the width rounded up to 8 pixels, with a pixel
// and a byte more and 48 bytes of its own; measured on the linked libpng.
uint64_t row_buffer_bytes(uint64_t width, unsigned bytes_per_pixel) {
  return 2 * (bytes_per_pixel * ((width + 7) & ~uint64_t{7}) + 1 + bytes_per_pixel + 48);
}

// The most libpng may allocate for one chunk: what remains of the limit, at most 1 MiB.
png_alloc_size_t chunk_limit(uint64_t remaining) {
  return static_cast<png_alloc_size_t>(std::clamp<uint64_t>(remaining, 1, kMaxChunkBytes));
}

bool create(Context* ctx, uint64_t limit) {
  ctx->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, ctx, on_png_error, on_png_warning);
  if (ctx->png == nullptr) {
    std::snprintf(ctx->message, sizeof ctx->message, "%s", "out of memory");
    return false;
  }
  ctx->info = png_create_info_struct(ctx->png);
  if (ctx->info == nullptr) {
    std::snprintf(ctx->message, sizeof ctx->message, "%s", "out of memory");
    return false;
  }
  png_set_read_fn(ctx->png, ctx, on_png_read);
  // Every pixel takes a byte at least, so no side can be longer than the byte limit; the exact
  // size is checked against the limit once the header is read.
  const auto side = static_cast<png_uint_32>(std::min<uint64_t>(limit, PNG_UINT_31_MAX));
  png_set_user_limits(ctx->png, side > 0 ? side : 1, side > 0 ? side : 1);
  png_set_chunk_malloc_max(ctx->png, chunk_limit(limit));
  png_set_keep_unknown_chunks(ctx->png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(ctx->png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
  // A fuzzer cannot compute checksums: let its inputs reach past the first chunk.
  png_set_crc_action(ctx->png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(ctx->png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
  return true;
}

// Reads the chunks up to the image data.
bool read_info(Context* ctx) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  png_read_info(ctx->png, ctx->info);
  return true;
}

// The layout the decoded image will have, from the header and tRNS alone.
std::optional<PixelLayout> layout_of(int channels, int depth);

std::optional<PixelLayout> planned_layout(png_structp png, png_infop info) {
  int channels = 0;
  switch (png_get_color_type(png, info)) {
    case PNG_COLOR_TYPE_GRAY:
      channels = 1;
      break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      channels = 2;
      break;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
      channels = 3;
      break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      channels = 4;
      break;
    default:
      return std::nullopt;
  }
  if ((channels == 1 || channels == 3) && png_get_valid(png, info, PNG_INFO_tRNS)) ++channels;
  return layout_of(channels, png_get_bit_depth(png, info) == 16 ? 16 : 8);
}

// Sets up the conversions to the native layout; libpng allocates its row buffers here.
bool start_rows(Context* ctx) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  const int color_type = png_get_color_type(ctx->png, ctx->info);
  const int depth = png_get_bit_depth(ctx->png, ctx->info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(ctx->png);
  if (color_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(ctx->png);
  if (png_get_valid(ctx->png, ctx->info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(ctx->png);
  if (depth == 16) png_set_swap(ctx->png);  // PNG stores big-endian, the image is host order
  png_set_interlace_handling(ctx->png);
  png_read_update_info(ctx->png, ctx->info);
  ctx->width = png_get_image_width(ctx->png, ctx->info);
  ctx->height = png_get_image_height(ctx->png, ctx->info);
  ctx->channels = png_get_channels(ctx->png, ctx->info);
  ctx->bit_depth = png_get_bit_depth(ctx->png, ctx->info);
  return true;
}

// Reads every pass of every row into the image rows at base (row_bytes apart).
bool read_rows(Context* ctx, uint8_t* base, size_t row_bytes) {
  if (setjmp(png_jmpbuf(ctx->png))) return false;
  const int passes = png_set_interlace_handling(ctx->png);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < ctx->height; ++y) {
      png_read_row(ctx->png, base + size_t{y} * row_bytes, nullptr);
    }
  }
  // The chunks after the image data are not needed, so a file cut after its last IDAT still
  // decodes (the compressed stream's own checksum has been verified by then).
  return true;
}

struct ContextGuard {
  Context& ctx;
  ~ContextGuard() {
    if (ctx.png != nullptr)
      png_destroy_read_struct(&ctx.png, ctx.info ? &ctx.info : nullptr, nullptr);
  }
};

std::optional<PixelLayout> layout_of(int channels, int depth) {
  if (depth != 8 && depth != 16) return std::nullopt;
  const bool wide = depth == 16;
  switch (channels) {
    case 1:
      return wide ? PixelLayout::l16 : PixelLayout::l8;
    case 2:
      return wide ? PixelLayout::la16 : PixelLayout::la8;
    case 3:
      return wide ? PixelLayout::rgb16 : PixelLayout::rgb8;
    case 4:
      return wide ? PixelLayout::rgba16 : PixelLayout::rgba8;
    default:
      return std::nullopt;
  }
}

}  // namespace

PResult<Image> decode_png(Reader& reader, uint64_t limit) {
  auto ctx = std::make_unique<Context>();
  ContextGuard guard{*ctx};
  ctx->reader = &reader;
  if (!create(ctx.get(), limit) || !read_info(ctx.get())) return read_failure(reader, ctx->message);
  // Before libpng allocates anything of the image's size.
  const auto planned = planned_layout(ctx->png, ctx->info);
  if (!planned) return PipelineError::codec("unsupported PNG pixel layout");
  const png_uint_32 width = png_get_image_width(ctx->png, ctx->info);
  const png_uint_32 height = png_get_image_height(ctx->png, ctx->info);
  const auto bytes = image_byte_size(width, height, *planned);
  if (!bytes || *bytes > limit) return limit_error(width, height, *planned, limit);
  const uint64_t rows = row_buffer_bytes(width, bytes_per_pixel(*planned));
  if (auto refused = codec_limit_error(width, height, *planned, rows,
                                       "the PNG decoder's row buffers", limit)) {
    return std::move(*refused);
  }
  // Whatever libpng reads whole from here on has what remains beside the image and the rows.
  png_set_chunk_malloc_max(ctx->png, chunk_limit(limit - *bytes - rows));
  if (!start_rows(ctx.get())) return read_failure(reader, ctx->message);
  const auto layout = layout_of(ctx->channels, ctx->bit_depth);
  if (!layout || *layout != *planned) return PipelineError::codec("unsupported PNG pixel layout");
  auto image = allocate_image(ctx->width, ctx->height, *layout, limit);
  if (!image) return image;
  if (image->row_bytes() != png_get_rowbytes(ctx->png, ctx->info)) {
    return PipelineError::codec("unexpected PNG row size");
  }
  if (!read_rows(ctx.get(), image->pixels.data(), image->row_bytes())) {
    return read_failure(reader, ctx->message);
  }
  return image;
}

std::optional<HeaderInfo> png_header(Reader& reader) {
  // The signature, then IHDR: length 13, type, width, height.
  uint8_t head[24];
  if (!reader.read_exact(head, sizeof head)) return std::nullopt;
  if (std::memcmp(head, kPngSignature, 8) != 0 || be32(head + 8) != 13 ||
      std::memcmp(head + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  const uint32_t w = be32(head + 16), h = be32(head + 20);
  if (w == 0 || h == 0 || w > PNG_UINT_31_MAX || h > PNG_UINT_31_MAX) return std::nullopt;
  // The row buffers of the widest layout the file may decode to: with the alpha a tRNS chunk
  // after the header may add, which is not read here.
  uint8_t depth_and_type[2];
  unsigned widest = 8;
  if (reader.read_exact(depth_and_type, 2)) {
    const bool wide = depth_and_type[0] == 16;
    switch (depth_and_type[1]) {
      case PNG_COLOR_TYPE_GRAY:
      case PNG_COLOR_TYPE_GRAY_ALPHA:
        widest = wide ? 4 : 2;
        break;
      case PNG_COLOR_TYPE_RGB:
      case PNG_COLOR_TYPE_RGB_ALPHA:
        widest = wide ? 8 : 4;
        break;
      case PNG_COLOR_TYPE_PALETTE:
        widest = 4;
        break;
      default:
        break;
    }
  }
  return HeaderInfo{{w, h}, row_buffer_bytes(w, widest)};
}

// The optimiser's reading: straight RGBA from memory at the file's own depth.
namespace {

// libpng's callbacks are C functions; everything they touch is plain data, so a longjmp out
// of them skips no destructor.
struct RgbaSource {
  const uint8_t* data;
  size_t size;
  size_t offset;
  char message[200];
};

extern "C" void read_from_memory(png_structp png, png_bytep out, size_t length) {
  auto* reader = static_cast<RgbaSource*>(png_get_io_ptr(png));
  if (length > reader->size - reader->offset) png_error(png, "unexpected end of file");
  std::memcpy(out, reader->data + reader->offset, length);
  reader->offset += length;
}

extern "C" void record_error(png_structp png, png_const_charp message) {
  auto* reader = static_cast<RgbaSource*>(png_get_error_ptr(png));
  std::snprintf(reader->message, sizeof reader->message, "%s", message);
  png_longjmp(png, 1);
}

extern "C" void ignore_warning(png_structp, png_const_charp) {}

struct Header {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
  int bit_depth = 0;
};

// Reads the header, sets the expanding transforms and reads every row into rows. Returns false
// with reader.message set on any libpng error. The caller owns every non-trivial object, so the
// setjmp frame holds none.
bool run_libpng_rgba(RgbaSource& reader, Header& header, uint64_t max_bytes,
                     std::vector<uint8_t>& samples, std::vector<png_bytep>& rows) {
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, record_error, ignore_warning);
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
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &reader, read_from_memory);
  png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
  png_set_chunk_malloc_max(png, 64u * 1024 * 1024);
  png_read_info(png, info);

  int color_type = 0;
  int interlace = 0;
  png_get_IHDR(png, info, &header.width, &header.height, &header.bit_depth, &color_type, &interlace,
               nullptr, nullptr);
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
  if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
  if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_add_alpha(png, 0xffff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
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
    rows[y] = samples.data() + size_t{y} * header.width * bytes_per_pixel;
  }
  png_read_image(png, rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

PResult<RgbaPixels> decode_png_rgba(std::span<const uint8_t> png, uint64_t max_bytes) {
  RgbaSource reader{png.data(), png.size(), 0, {}};
  Header header;
  RgbaPixels pixels;
  std::vector<png_bytep> rows;
  if (!run_libpng_rgba(reader, header, max_bytes, pixels.samples, rows)) {
    return PipelineError::codec(std::string("PNG decoding failed: ") + reader.message);
  }
  pixels.width = header.width;
  pixels.height = header.height;
  pixels.depth = header.bit_depth == 16 ? 16 : 8;
  return pixels;
}

}  // namespace kiv::decode::detail
