// TIFF through libtiff: strips and tiles of the first directory read into the native layout
// (8/16-bit grey, grey+alpha, RGB, RGBA; 32-bit float RGB and RGBA). Other photometrics (palette,
// bilevel, CMYK, YCbCr, Lab...) go through libtiff's RGBA reader, asked for the file's own
// orientation so that it does not turn the picture (the EXIF step does that, once).
//
// libtiff's global error handler is shared by every thread; messages are captured per handle.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "decode/formats.hpp"

namespace kiv::decode::detail {
namespace {

struct Context {
  Reader* reader = nullptr;
  std::string error;
};

extern "C" int on_tiff_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* ctx = static_cast<Context*>(user);
  if (ctx->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    ctx->error =
        (module != nullptr && module[0] != '\0') ? std::string(module) + ": " + text : text;
  }
  return 1;
}

extern "C" int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

extern "C" tmsize_t on_read(thandle_t h, void* out, tmsize_t size) {
  if (size <= 0) return 0;
  auto* ctx = static_cast<Context*>(h);
  return static_cast<tmsize_t>(ctx->reader->read(out, static_cast<size_t>(size)));
}
extern "C" tmsize_t on_write(thandle_t, void*, tmsize_t) { return -1; }
extern "C" toff_t on_seek(thandle_t h, toff_t offset, int whence) {
  auto* r = static_cast<Context*>(h)->reader;
  uint64_t base = 0;
  if (whence == SEEK_CUR) {
    base = r->tell();
  } else if (whence == SEEK_END) {
    const auto size = r->size();
    if (!size) return static_cast<toff_t>(-1);
    base = *size;
  }
  const uint64_t target = base + offset;
  if (target < base || !r->seek(target)) return static_cast<toff_t>(-1);
  return target;
}
extern "C" int on_close(thandle_t) { return 0; }
extern "C" toff_t on_size(thandle_t h) {
  const auto size = static_cast<Context*>(h)->reader->size();
  return size ? *size : 0;
}
extern "C" int on_map(thandle_t, void**, toff_t*) { return 0; }
extern "C" void on_unmap(thandle_t, void*, toff_t) {}

struct TiffHandle {
  TIFF* tif = nullptr;
  ~TiffHandle() {
    if (tif != nullptr) TIFFClose(tif);
  }
};

TIFF* open_tiff(Context& ctx, uint64_t limit) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (opts == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, on_tiff_error, &ctx);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, on_tiff_warning, &ctx);
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(limit));
  TIFF* tif = TIFFClientOpenExt("image", "rm", &ctx, on_read, on_write, on_seek, on_close, on_size,
                                on_map, on_unmap, opts);
  TIFFOpenOptionsFree(opts);
  return tif;
}

PipelineError tiff_failure(const Context& ctx, const char* fallback) {
  return read_failure(*ctx.reader, ctx.error.empty() ? fallback : ctx.error);
}

// How the samples of the file map onto the image.
struct Plan {
  PixelLayout layout;
  unsigned spp;            // samples per pixel in the file
  unsigned sample_bytes;   // 1, 2 or 4
  bool invert = false;     // min-is-white grey
  bool replicate = false;  // float grey spread over red, green and blue
  bool separate = false;   // one plane per sample
};

std::optional<Plan> native_plan(TIFF* tif) {
  uint16_t photometric = 0, spp = 1, bps = 1, format = SAMPLEFORMAT_UINT,
           planar = PLANARCONFIG_CONTIG;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool rgb = photometric == PHOTOMETRIC_RGB;
  if (!(grey && (spp == 1 || spp == 2)) && !(rgb && (spp == 3 || spp == 4))) return std::nullopt;
  const bool alpha = spp == 2 || spp == 4;
  Plan plan{PixelLayout::rgba8, spp, 1};
  plan.invert = photometric == PHOTOMETRIC_MINISWHITE;
  plan.separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
  const bool uint = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID;
  if (uint && bps == 8) {
    plan.sample_bytes = 1;
    plan.layout = grey ? (alpha ? PixelLayout::la8 : PixelLayout::l8)
                       : (alpha ? PixelLayout::rgba8 : PixelLayout::rgb8);
  } else if (uint && bps == 16) {
    plan.sample_bytes = 2;
    plan.layout = grey ? (alpha ? PixelLayout::la16 : PixelLayout::l16)
                       : (alpha ? PixelLayout::rgba16 : PixelLayout::rgb16);
  } else if (format == SAMPLEFORMAT_IEEEFP && bps == 32) {
    plan.sample_bytes = 4;
    plan.layout = alpha ? PixelLayout::rgba32f : PixelLayout::rgb32f;
    plan.replicate = grey;
  } else {
    return std::nullopt;
  }
  return plan;
}

template <class T>
T inverted(T v) {
  if constexpr (std::is_floating_point_v<T>) {
    return T(1) - v;
  } else {
    return static_cast<T>(~v);
  }
}

// Copies n pixels of samples ch0..ch0+nch-1 (src_step samples apart) into the image pixels at
// dst (dst_ch samples per pixel).
template <class T>
void put_run(const uint8_t* src_bytes, unsigned src_step, unsigned ch0, unsigned nch,
             uint8_t* dst_bytes, unsigned dst_ch, size_t n, const Plan& plan) {
  T* dst = reinterpret_cast<T*>(dst_bytes);
  for (size_t i = 0; i < n; ++i) {
    for (unsigned k = 0; k < nch; ++k) {
      T v;
      std::memcpy(&v, src_bytes + (i * src_step + k) * sizeof(T), sizeof(T));
      const unsigned c = ch0 + k;
      if (plan.invert && c == 0) v = inverted(v);
      if (plan.replicate) {
        if (c == 0) {
          dst[i * dst_ch] = dst[i * dst_ch + 1] = dst[i * dst_ch + 2] = v;
        } else {
          dst[i * dst_ch + 3] = v;
        }
      } else {
        dst[i * dst_ch + c] = v;
      }
    }
  }
}

void put(const uint8_t* src, unsigned src_step, unsigned ch0, unsigned nch, uint8_t* dst,
         unsigned dst_ch, size_t n, const Plan& plan) {
  switch (plan.sample_bytes) {
    case 1:
      put_run<uint8_t>(src, src_step, ch0, nch, dst, dst_ch, n, plan);
      break;
    case 2:
      put_run<uint16_t>(src, src_step, ch0, nch, dst, dst_ch, n, plan);
      break;
    default:
      put_run<float>(src, src_step, ch0, nch, dst, dst_ch, n, plan);
      break;
  }
}

bool read_strips(TIFF* tif, const Plan& plan, Image& image, Context& ctx) {
  uint32_t rps = image.height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  if (rps == 0 || rps > image.height) rps = image.height;
  const uint32_t per_plane = (image.height + rps - 1) / rps;
  const unsigned planes = plan.separate ? plan.spp : 1;
  const unsigned src_step = plan.separate ? 1 : plan.spp;
  const size_t src_row = size_t{image.width} * src_step * plan.sample_bytes;
  const unsigned dst_ch = channel_count(image.layout);
  const bool direct = !plan.separate && !plan.invert && !plan.replicate;
  std::vector<uint8_t> buffer;
  if (!direct) buffer.resize(src_row * rps);
  for (unsigned p = 0; p < planes; ++p) {
    for (uint32_t s = 0; s < per_plane; ++s) {
      const uint32_t y0 = s * rps;
      const uint32_t rows = std::min(rps, image.height - y0);
      const tmsize_t want = static_cast<tmsize_t>(src_row * rows);
      uint8_t* target = direct ? image.row(y0) : buffer.data();
      const tmsize_t got = TIFFReadEncodedStrip(tif, p * per_plane + s, target, want);
      if (got != want) {
        if (ctx.error.empty())
          ctx.error = "TIFF strip " + std::to_string(s) + " holds too little data";
        return false;
      }
      if (direct) continue;
      for (uint32_t r = 0; r < rows; ++r) {
        put(buffer.data() + r * src_row, src_step, plan.separate ? p : 0,
            plan.separate ? 1 : plan.spp, image.row(y0 + r), dst_ch, image.width, plan);
      }
    }
  }
  return true;
}

bool read_tiles(TIFF* tif, const Plan& plan, Image& image, uint64_t limit, Context& ctx) {
  uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  const uint64_t tile_size = TIFFTileSize64(tif);
  if (tw == 0 || th == 0 || tile_size == 0 || tile_size > limit) {
    if (ctx.error.empty()) ctx.error = "invalid TIFF tile size";
    return false;
  }
  const unsigned planes = plan.separate ? plan.spp : 1;
  const unsigned src_step = plan.separate ? 1 : plan.spp;
  const size_t src_row = size_t{tw} * src_step * plan.sample_bytes;
  if (uint64_t{src_row} * th > tile_size) {
    if (ctx.error.empty()) ctx.error = "inconsistent TIFF tile size";
    return false;
  }
  const unsigned dst_ch = channel_count(image.layout);
  // Not zero-filled: a tile may be far larger than the image (one pixel in a 512 MiB tile), and
  // only the pages the tile's data fills should cost memory.
  auto tile_buffer = PixelBuffer::allocate(static_cast<size_t>(tile_size));
  if (!tile_buffer) {
    if (ctx.error.empty()) ctx.error = "cannot allocate the TIFF tile buffer";
    return false;
  }
  uint8_t* const tile_data = tile_buffer->data();
  for (unsigned p = 0; p < planes; ++p) {
    for (uint32_t y = 0; y < image.height; y += th) {
      for (uint32_t x = 0; x < image.width; x += tw) {
        const uint32_t tile = TIFFComputeTile(tif, x, y, 0, static_cast<uint16_t>(p));
        const tmsize_t got =
            TIFFReadEncodedTile(tif, tile, tile_data, static_cast<tmsize_t>(tile_size));
        if (got < 0) {
          if (ctx.error.empty()) ctx.error = "TIFF tile read failed";
          return false;
        }
        const uint32_t rows = std::min(th, image.height - y);
        const uint32_t cols = std::min(tw, image.width - x);
        // A tile that decodes short leaves zeros in the part the image uses, never stale memory.
        const size_t used =
            size_t{rows - 1} * src_row + size_t{cols} * src_step * plan.sample_bytes;
        if (static_cast<uint64_t>(got) < used) {
          std::memset(tile_data + got, 0, used - static_cast<size_t>(got));
        }
        for (uint32_t r = 0; r < rows; ++r) {
          put(tile_data + r * src_row, src_step, plan.separate ? p : 0,
              plan.separate ? 1 : plan.spp,
              image.row(y + r) + size_t{x} * bytes_per_pixel(image.layout), dst_ch, cols, plan);
        }
      }
    }
  }
  return true;
}

// Associated (premultiplied) alpha is divided out, since the image holds straight alpha.
template <class T>
void unpremultiply(Image& image, double max) {
  const size_t n = size_t{image.width} * image.height;
  const unsigned ch = channel_count(image.layout);
  T* px = image.samples<T>();
  for (size_t i = 0; i < n; ++i, px += ch) {
    const double a = static_cast<double>(px[ch - 1]);
    if (a <= 0 || a >= max) continue;
    for (unsigned c = 0; c + 1 < ch; ++c) {
      const double v = static_cast<double>(px[c]) * max / a;
      px[c] = static_cast<T>(v > max ? max : (std::is_floating_point_v<T> ? v : v + 0.5));
    }
  }
}

void fix_associated_alpha(TIFF* tif, Image& image) {
  uint16_t count = 0;
  uint16_t* kinds = nullptr;
  if (!has_alpha(image.layout) || !TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &count, &kinds) ||
      count == 0 || kinds == nullptr || kinds[0] != EXTRASAMPLE_ASSOCALPHA) {
    return;
  }
  switch (bytes_per_sample(image.layout)) {
    case 1:
      unpremultiply<uint8_t>(image, 255.0);
      break;
    case 2:
      unpremultiply<uint16_t>(image, 65535.0);
      break;
    default:
      unpremultiply<float>(image, 1.0);
      break;
  }
}

PResult<Image> read_rgba(TIFF* tif, uint32_t width, uint32_t height, uint64_t limit, Context& ctx) {
  char message[1024] = {};
  if (!TIFFRGBAImageOK(tif, message)) {
    return tiff_failure(ctx, message[0] != '\0' ? message : "unsupported TIFF image");
  }
  auto image = allocate_image(width, height, PixelLayout::rgba8, limit);
  if (!image) return image;
  TIFFRGBAImage img;
  if (!TIFFRGBAImageBegin(&img, tif, 0, message)) {
    return tiff_failure(ctx, message[0] != '\0' ? message : "unsupported TIFF image");
  }
  // The file's own orientation: rows come out as stored.
  img.req_orientation = img.orientation;
  const int ok =
      TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(image->pixels.data()), width, height);
  const bool alpha = img.alpha != 0;
  TIFFRGBAImageEnd(&img);
  if (!ok) return tiff_failure(ctx, "TIFF read failed");
  // Packed ABGR words are R, G, B, A bytes on a little-endian machine.
  static_assert(std::endian::native == std::endian::little);
  if (alpha) return image;
  auto rgb = Image::create(width, height, PixelLayout::rgb8);
  if (!rgb) return image;
  const uint8_t* in = image->pixels.data();
  uint8_t* out = rgb->pixels.data();
  for (size_t i = 0, n = size_t{width} * height; i < n; ++i, in += 4, out += 3) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
  }
  return std::move(*rgb);
}

}  // namespace

PResult<Image> decode_tiff(Reader& reader, uint64_t limit) {
  Context ctx;
  ctx.reader = &reader;
  TiffHandle handle{open_tiff(ctx, limit)};
  TIFF* tif = handle.tif;
  if (tif == nullptr) return tiff_failure(ctx, "not a TIFF file");
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
    return tiff_failure(ctx, "the TIFF file gives no image size");
  }
  const auto plan = native_plan(tif);
  if (!plan) return read_rgba(tif, width, height, limit, ctx);
  auto made = allocate_image(width, height, plan->layout, limit);
  if (!made) return made;
  Image image = std::move(made).value();
  if (width == 0 || height == 0) return image;
  const bool ok = TIFFIsTiled(tif) ? read_tiles(tif, *plan, image, limit, ctx)
                                   : read_strips(tif, *plan, image, ctx);
  if (!ok) return tiff_failure(ctx, "TIFF read failed");
  fix_associated_alpha(tif, image);
  return image;
}

std::optional<Size> tiff_size(Reader& reader) {
  Context ctx;
  ctx.reader = &reader;
  TiffHandle handle{open_tiff(ctx, kDecodeLimitBytes)};
  if (handle.tif == nullptr) return std::nullopt;
  uint32_t width = 0, height = 0;
  if (!TIFFGetField(handle.tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(handle.tif, TIFFTAG_IMAGELENGTH, &height)) {
    return std::nullopt;
  }
  return Size{width, height};
}

}  // namespace kiv::decode::detail
