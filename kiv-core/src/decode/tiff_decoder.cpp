// TIFF through libtiff: strips and tiles of the first directory read into the native layout
// (8/16-bit grey, grey+alpha, RGB, RGBA; 32-bit float RGB and RGBA). 12- and 32-bit integer grey
// are scaled to 16 bits, 32-bit float grey is clamped to 0..1, 16-bit CMYK becomes RGB16 and
// CIE L*a*b* (D50) becomes sRGB. Other photometrics (palette, bilevel, 8-bit CMYK, YCbCr...) go
// through libtiff's RGBA reader, asked for the file's own orientation so that it does not turn
// the picture (the EXIF step does that, once).
//
// What decoding takes beside the image (the tag values libtiff loads while opening, strip and
// tile buffers, the coefficients of JPEG strips read in several scans) is counted from the file
// before any of it is allocated, as one figure for the header and for the decoding limit.
//
// libtiff's global error handler is shared by every thread; messages are captured per handle.
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "base/pixel_rows.hpp"
#include "decode/formats.hpp"
#include "decode/jpeg_damage.hpp"
#include "decode/tiff_directory.hpp"

namespace kiv::decode::detail {
namespace {

struct Context {
  Reader* reader = nullptr;
  std::string error;
  bool jpeg_damaged = false;  // a strip's or tile's JPEG data ended or broke before its rows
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

// libjpeg only warns when the JPEG data of a strip or tile ends before its rows do, or breaks
// off inside them, and fills the blocks it never reached with grey; those warnings are errors of
// the pixel data, with the texts a .jpg file fails with.
extern "C" int on_tiff_warning(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  if (module == nullptr || std::strcmp(module, "JPEGLib") != 0) return 1;
  char text[512];
  std::vsnprintf(text, sizeof text, fmt, ap);
  const bool ended = std::strcmp(text, "Premature end of JPEG file") == 0;
  const char* damage = ended ? nullptr : jpeg_damage_text(std::string_view(text));
  if (!ended && damage == nullptr) return 1;
  auto* ctx = static_cast<Context*>(user);
  ctx->jpeg_damaged = true;
  if (ctx->error.empty()) ctx->error = ended ? std::string(module) + ": " + text : damage;
  return 1;
}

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

// max_alloc bounds each block libtiff allocates for itself (at least 1 byte: 0 would mean none).
TIFF* open_tiff(Context& ctx, uint64_t max_alloc) {
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  if (opts == nullptr) return nullptr;
  TIFFOpenOptionsSetErrorHandlerExtR(opts, on_tiff_error, &ctx);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, on_tiff_warning, &ctx);
  const uint64_t most =
      std::min<uint64_t>(std::max<uint64_t>(max_alloc, 1),
                         static_cast<uint64_t>(std::numeric_limits<tmsize_t>::max()));
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(most));
  // libtiff reads the header from where the reader stands.
  ctx.reader->seek(0);
  TIFF* tif = TIFFClientOpenExt("image", "rm", &ctx, on_read, on_write, on_seek, on_close, on_size,
                                on_map, on_unmap, opts);
  TIFFOpenOptionsFree(opts);
  return tif;
}

PipelineError tiff_failure(const Context& ctx, const char* fallback) {
  return read_failure(*ctx.reader, ctx.error.empty() ? fallback : ctx.error);
}

// How the samples of the file map onto the image.
enum class Convert : uint8_t {
  none,    // samples copied as they are
  bits12,  // 12-bit integer grey (packed) to 16 bits
  bits32,  // 32-bit integer grey to 16 bits
  cmyk,    // 16-bit CMYK to RGB16, CMYK with alpha to RGBA8 or RGBA16
  lab,     // CIE L*a*b* copied as stored, turned into sRGB once the image is read
};

struct Plan {
  PixelLayout layout;
  unsigned spp;             // samples per pixel in the file
  unsigned sample_bytes;    // bytes of one sample in the image (1, 2 or 4)
  unsigned bits = 0;        // bits of one sample in the file
  bool invert = false;      // min-is-white grey
  bool replicate = false;   // float grey spread over red, green and blue
  bool separate = false;    // one plane per sample
  bool associated = false;  // CMYK whose inks are premultiplied by its alpha
  Convert convert = Convert::none;
};

std::optional<Plan> native_plan(TIFF* tif) {
  uint16_t photometric = 0, spp = 1, bps = 1, format = SAMPLEFORMAT_UINT,
           planar = PLANARCONFIG_CONTIG, inkset = INKSET_CMYK;
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return std::nullopt;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkset);
  const bool uint = format == SAMPLEFORMAT_UINT || format == SAMPLEFORMAT_VOID;
  const bool separate = planar == PLANARCONFIG_SEPARATE && spp > 1;
  if (photometric == PHOTOMETRIC_SEPARATED) {
    uint16_t extra_count = 0;
    uint16_t* extra = nullptr;
    const bool alpha = spp == 5 && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra) &&
                       extra_count == 1 && extra != nullptr &&
                       (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA);
    // 8-bit CMYK without alpha is left to the RGBA reader, which leaves out an alpha sample.
    if (!uint || !(bps == 16 || (bps == 8 && alpha)) || !(spp == 4 || alpha) ||
        inkset != INKSET_CMYK || separate) {
      return std::nullopt;
    }
    Plan plan{bps == 8 ? PixelLayout::rgba8 : (alpha ? PixelLayout::rgba16 : PixelLayout::rgb16),
              spp, bps / 8u, bps};
    plan.convert = Convert::cmyk;
    plan.associated = alpha && extra[0] == EXTRASAMPLE_ASSOCALPHA;
    return plan;
  }
  if (photometric == PHOTOMETRIC_CIELAB) {
    if (!uint || (bps != 8 && bps != 16) || (spp != 3 && spp != 4)) return std::nullopt;
    const bool alpha = spp == 4;
    Plan plan{bps == 8 ? (alpha ? PixelLayout::rgba8 : PixelLayout::rgb8)
                       : (alpha ? PixelLayout::rgba16 : PixelLayout::rgb16),
              spp, bps / 8u, bps};
    plan.separate = separate;
    plan.convert = Convert::lab;
    return plan;
  }
  const bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
  const bool rgb = photometric == PHOTOMETRIC_RGB;
  if (!(grey && (spp == 1 || spp == 2)) && !(rgb && (spp == 3 || spp == 4))) return std::nullopt;
  const bool alpha = spp == 2 || spp == 4;
  Plan plan{PixelLayout::rgba8, spp, 1, bps};
  plan.invert = photometric == PHOTOMETRIC_MINISWHITE;
  plan.separate = separate;
  if (uint && bps == 8) {
    plan.sample_bytes = 1;
    plan.layout = grey ? (alpha ? PixelLayout::la8 : PixelLayout::l8)
                       : (alpha ? PixelLayout::rgba8 : PixelLayout::rgb8);
  } else if (uint && bps == 16) {
    plan.sample_bytes = 2;
    plan.layout = grey ? (alpha ? PixelLayout::la16 : PixelLayout::l16)
                       : (alpha ? PixelLayout::rgba16 : PixelLayout::rgb16);
  } else if (uint && grey && (bps == 12 || bps == 32) && !plan.separate) {
    plan.sample_bytes = 2;
    plan.layout = alpha ? PixelLayout::la16 : PixelLayout::l16;
    plan.convert = bps == 12 ? Convert::bits12 : Convert::bits32;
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
      if constexpr (std::is_floating_point_v<T>) {
        // Float grey is documented as 0..1; NaN reads as 0.
        if (plan.replicate) v = v > T(0) ? std::min(v, T(1)) : T(0);
      }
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

// CMYK to RGB: the ink left by K times the ink left by each of C, M, Y; an alpha sample after the
// inks is kept, and divided out of them first when they are premultiplied by it.
template <class T>
void cmyk_row(const uint8_t* src, uint8_t* dst_bytes, size_t n, const Plan& plan) {
  constexpr uint64_t max = std::numeric_limits<T>::max();
  const bool alpha = plan.spp == 5;
  auto* dst = reinterpret_cast<T*>(dst_bytes);
  for (size_t i = 0; i < n; ++i, src += plan.spp * sizeof(T), dst += alpha ? 4 : 3) {
    T ink[5];
    std::memcpy(ink, src, plan.spp * sizeof(T));
    if (plan.associated && ink[4] != 0 && ink[4] != max) {
      for (int c = 0; c < 4; ++c) {
        const double v = static_cast<double>(ink[c]) * static_cast<double>(max) / ink[4];
        ink[c] = static_cast<T>(v > static_cast<double>(max) ? max : v + 0.5);
      }
    }
    const uint64_t k = max - ink[3];
    for (int c = 0; c < 3; ++c) {
      const uint64_t v = (max - ink[c]) * k;
      // 8 bits round down, as the RGBA reader does for the CMYK files without alpha.
      dst[c] = static_cast<T>(sizeof(T) == 1 ? v / max : (v + max / 2) / max);
    }
    if (alpha) dst[3] = ink[4];
  }
}

// One row of n pixels of the sample formats scaled on the way in (contiguous samples only).
void convert_row(const uint8_t* src, uint8_t* dst_bytes, size_t n, const Plan& plan) {
  auto* dst = reinterpret_cast<uint16_t*>(dst_bytes);
  const size_t count = n * plan.spp;
  switch (plan.convert) {
    case Convert::bits12:
      // Packed, most significant bits first: two samples in three bytes.
      for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = src + i * 3 / 2;
        const uint32_t v =
            (i & 1) ? ((p[0] & 0x0fu) << 8) | p[1] : (uint32_t{p[0]} << 4) | (p[1] >> 4);
        dst[i] = static_cast<uint16_t>((v * 65535 + 2047) / 4095);
      }
      break;
    case Convert::bits32:
      for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, src + i * 4, 4);
        dst[i] = static_cast<uint16_t>((uint64_t{v} + 32768) / 65537);
      }
      break;
    default:  // cmyk
      if (plan.sample_bytes == 1) {
        cmyk_row<uint8_t>(src, dst_bytes, n, plan);
      } else {
        cmyk_row<uint16_t>(src, dst_bytes, n, plan);
      }
      return;
  }
  if (plan.invert) {
    for (size_t i = 0; i < count; i += plan.spp) dst[i] = static_cast<uint16_t>(65535 - dst[i]);
  }
}

// Either of the two row writers for one run of pixels.
void store(const uint8_t* src, unsigned src_step, unsigned ch0, unsigned nch, uint8_t* dst,
           unsigned dst_ch, size_t n, const Plan& plan) {
  if (plan.convert == Convert::none || plan.convert == Convert::lab) {
    put(src, src_step, ch0, nch, dst, dst_ch, n, plan);
  } else {
    convert_row(src, dst, n, plan);
  }
}

// CIE L*a*b* relative to D50, as TIFF stores it, to sRGB: L*a*b* to XYZ (D50), then Bradford's
// adaptation to D65 and the sRGB primaries in one matrix, then the sRGB curve.
constexpr double kD50[3] = {0.96422, 1.0, 0.82521};
constexpr double kXyzD50ToLinearSrgb[3][3] = {{3.1338561, -1.6168667, -0.4906146},
                                              {-0.9787684, 1.9161415, 0.0334540},
                                              {0.0719453, -0.2289914, 1.4052427}};

double lab_f_inverse(double t) {
  constexpr double d = 6.0 / 29.0;
  return t > d ? t * t * t : 3 * d * d * (t - 4.0 / 29.0);
}

double srgb_encode(double v) {
  if (!(v > 0)) return 0;
  if (v >= 1) return 1;
  return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
}

void lab_to_linear_srgb(double l, double a, double b, double rgb[3]) {
  const double fy = (l + 16) / 116;
  const double xyz[3] = {kD50[0] * lab_f_inverse(fy + a / 500), lab_f_inverse(fy),
                         kD50[2] * lab_f_inverse(fy - b / 200)};
  for (int c = 0; c < 3; ++c) {
    const double* m = kXyzD50ToLinearSrgb[c];
    rgb[c] = m[0] * xyz[0] + m[1] * xyz[1] + m[2] * xyz[2];
  }
}

void lab_to_srgb(Image& image) {
  const size_t n = size_t{image.width} * image.height;
  const unsigned ch = channel_count(image.layout);
  if (bytes_per_sample(image.layout) == 1) {
    // The linear value where each 8-bit level begins: the level is then found exactly.
    std::array<double, 255> starts;
    for (int v = 0; v < 255; ++v) {
      const double s = (v + 0.5) / 255;
      starts[static_cast<size_t>(v)] =
          s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    }
    uint8_t* px = image.pixels.data();
    for (size_t i = 0; i < n; ++i, px += ch) {
      double rgb[3];
      lab_to_linear_srgb(px[0] * (100.0 / 255), static_cast<int8_t>(px[1]),
                         static_cast<int8_t>(px[2]), rgb);
      for (int c = 0; c < 3; ++c) {
        px[c] = static_cast<uint8_t>(std::upper_bound(starts.begin(), starts.end(), rgb[c]) -
                                     starts.begin());
      }
    }
    return;
  }
  auto* px = image.samples<uint16_t>();
  for (size_t i = 0; i < n; ++i, px += ch) {
    double rgb[3];
    lab_to_linear_srgb(px[0] * (100.0 / 65535), static_cast<int16_t>(px[1]) / 256.0,
                       static_cast<int16_t>(px[2]) / 256.0, rgb);
    for (int c = 0; c < 3; ++c) {
      px[c] = static_cast<uint16_t>(std::lround(srgb_encode(rgb[c]) * 65535));
    }
  }
}

// The rows of each strip: the tag's value, or the whole image when it is missing, 0 or larger.
uint32_t rows_per_strip(TIFF* tif, uint32_t height) {
  uint32_t rps = height;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rps);
  return rps == 0 || rps > height ? height : rps;
}

bool read_strips(TIFF* tif, const Plan& plan, Image& image, Context& ctx) {
  const uint32_t rps = rows_per_strip(tif, image.height);
  const uint32_t per_plane = (image.height + rps - 1) / rps;
  const unsigned planes = plan.separate ? plan.spp : 1;
  const unsigned src_step = plan.separate ? 1 : plan.spp;
  const size_t src_row = (size_t{image.width} * src_step * plan.bits + 7) / 8;
  const unsigned dst_ch = channel_count(image.layout);
  const bool direct = !plan.separate && !plan.invert && !plan.replicate &&
                      (plan.convert == Convert::none || plan.convert == Convert::lab);
  std::vector<uint8_t> buffer;
  if (!direct) buffer.resize(src_row * rps);
  for (unsigned p = 0; p < planes; ++p) {
    for (uint32_t s = 0; s < per_plane; ++s) {
      const uint32_t y0 = s * rps;
      const uint32_t rows = std::min(rps, image.height - y0);
      const tmsize_t want = static_cast<tmsize_t>(src_row * rows);
      uint8_t* target = direct ? image.row(y0) : buffer.data();
      const tmsize_t got = TIFFReadEncodedStrip(tif, p * per_plane + s, target, want);
      if (got != want || ctx.jpeg_damaged) {
        if (ctx.error.empty())
          ctx.error = "TIFF strip " + std::to_string(s) + " holds too little data";
        return false;
      }
      if (direct) continue;
      for (uint32_t r = 0; r < rows; ++r) {
        store(buffer.data() + r * src_row, src_step, plan.separate ? p : 0,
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
  const size_t src_row = (size_t{tw} * src_step * plan.bits + 7) / 8;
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
        if (got < 0 || ctx.jpeg_damaged) {
          if (ctx.error.empty()) ctx.error = "TIFF tile read failed";
          return false;
        }
        const uint32_t rows = std::min(th, image.height - y);
        const uint32_t cols = std::min(tw, image.width - x);
        // A tile that decodes short leaves zeros in the part the image uses, never stale memory.
        const size_t used =
            size_t{rows - 1} * src_row + (size_t{cols} * src_step * plan.bits + 7) / 8;
        if (static_cast<uint64_t>(got) < used) {
          std::memset(tile_data + got, 0, used - static_cast<size_t>(got));
        }
        for (uint32_t r = 0; r < rows; ++r) {
          store(tile_data + r * src_row, src_step, plan.separate ? p : 0,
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

// Every strip (or tile) the image needs must be listed with a place and a size, and when the
// data is uncompressed, with the bytes its rows need: a strip table cut short reads as offset 0
// and size 0, which libtiff would fill from the start of the file, and a strip said to hold more
// rows than it does shifts every row after it.
bool striles_cover_the_image(TIFF* tif, uint32_t width, uint32_t height, Context& ctx) {
  uint16_t planar = PLANARCONFIG_CONTIG, spp = 1, compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  const uint64_t planes = planar == PLANARCONFIG_SEPARATE ? spp : 1;
  const bool tiled = TIFFIsTiled(tif) != 0;
  const char* kind = tiled ? "tile" : "strip";
  uint64_t per_plane = 0;
  uint32_t rps = height;
  if (tiled) {
    uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    if (tw == 0 || th == 0) {
      ctx.error = "invalid TIFF tile size";
      return false;
    }
    per_plane = ((uint64_t{width} + tw - 1) / tw) * ((uint64_t{height} + th - 1) / th);
  } else {
    rps = rows_per_strip(tif, height);
    per_plane = (uint64_t{height} + rps - 1) / rps;
  }
  const uint64_t listed = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  const uint64_t needed = per_plane * planes;
  const uint64_t tile_bytes = tiled ? TIFFTileSize64(tif) : 0;
  // Each strip or tile is looked at once and the first gap stops the walk, so a small file
  // declaring a huge image costs no more than the entries it really holds.
  for (uint64_t i = 0; i < needed; ++i) {
    const auto strile = static_cast<uint32_t>(i);
    const uint64_t count = i < listed ? TIFFGetStrileByteCount(tif, strile) : 0;
    if (i >= listed || TIFFGetStrileOffset(tif, strile) == 0 || count == 0) {
      ctx.error = std::string("TIFF ") + kind + " " + std::to_string(i) + " is missing from the " +
                  kind + " table";
      return false;
    }
    if (compression != COMPRESSION_NONE) continue;
    uint64_t want = 0;
    if (tiled) {
      want = tile_bytes;
    } else {
      const uint64_t y0 = (i % per_plane) * rps;
      want = TIFFVStripSize64(tif, static_cast<uint32_t>(std::min<uint64_t>(rps, height - y0)));
    }
    if (count < want) {
      ctx.error = std::string("TIFF ") + kind + " " + std::to_string(i) + " holds " +
                  std::to_string(count) + " bytes, fewer than the " + std::to_string(want) +
                  " its rows need";
      return false;
    }
  }
  return true;
}

// Rows of opaque images go through the RGBA reader this many bytes at a time (whole strips or
// tile rows, at least one) on their way to RGB.
constexpr uint64_t kRgbaBandBytes = uint64_t{4} << 20;

// The rows of one band of the RGBA reader.
uint32_t rgba_band_rows(TIFF* tif, uint32_t width, uint32_t height) {
  uint32_t unit = height;
  if (!TIFFIsTiled(tif)) {
    unit = rows_per_strip(tif, height);
  } else if (TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit); unit == 0 || unit > height) {
    unit = height;
  }
  const uint64_t band_row = uint64_t{width} * 4;
  const uint64_t units =
      std::max<uint64_t>(1, kRgbaBandBytes / std::max<uint64_t>(1, band_row * unit));
  return static_cast<uint32_t>(std::min<uint64_t>(height, units * unit));
}

// The RGBA reader, set up for the file's own orientation (rows come out as stored); ok is false
// with libtiff's message when it cannot read the file.
struct RgbaReader {
  TIFFRGBAImage img{};
  bool ok = false;
  char message[1024] = {};

  explicit RgbaReader(TIFF* tif) {
    ok = TIFFRGBAImageOK(tif, message) && TIFFRGBAImageBegin(&img, tif, 1, message);
    if (ok) img.req_orientation = img.orientation;
  }
  ~RgbaReader() {
    if (ok) TIFFRGBAImageEnd(&img);
  }
  RgbaReader(const RgbaReader&) = delete;
  RgbaReader& operator=(const RgbaReader&) = delete;
};

// A run of another reader's bytes read as a whole file: the JPEG stream of one strip or tile.
class WindowReader final : public Reader {
 public:
  WindowReader(Reader& file, uint64_t start, uint64_t length)
      : file_(file), start_(start), length_(length) {}
  size_t read(void* out, size_t size) override {
    if (pos_ >= length_ || !file_.seek(start_ + pos_)) return 0;
    const size_t n = file_.read(out, static_cast<size_t>(std::min<uint64_t>(size, length_ - pos_)));
    pos_ += n;
    return n;
  }
  bool seek(uint64_t position) override {
    pos_ = position;
    return true;
  }
  uint64_t tell() const override { return pos_; }
  std::optional<uint64_t> size() override { return length_; }
  int error_number() const override { return file_.error_number(); }

 private:
  Reader& file_;
  uint64_t start_, length_;
  uint64_t pos_ = 0;
};

// What the JPEG decoder keeps for the whole of one strip or tile while it decodes it: its
// coefficient arrays when the JPEG data comes in several scans (0 for one scan).
uint64_t jpeg_strile_bytes(TIFF* tif, Reader& reader, uint32_t strile) {
  const uint64_t offset = TIFFGetStrileOffset(tif, strile);
  const uint64_t count = TIFFGetStrileByteCount(tif, strile);
  if (offset == 0 || count == 0) return 0;
  WindowReader stream(reader, offset, count);
  const auto header = jpeg_header(stream);
  return header ? header->codec_bytes : 0;
}

// What decoding a TIFF file allocates beside the image, each part counted where it is
// allocated; the header counts the same, so the decoding limit and the batch's memory see one
// figure.
struct Buffers {
  bool tiled = false;
  uint64_t tags = 0;  // the tag values libtiff loaded while opening the file
  uint64_t own = 0;   // this decoder's: a strip or tile as stored, or the RGBA rows of a band
  const char* own_text = "";
  uint64_t reader = 0;      // the RGBA reader's strip or tile of samples
  uint64_t compressed = 0;  // libtiff's copy of the compressed data of a strip or tile
  uint64_t jpeg = 0;        // the coefficients of the JPEG data of a strip or tile

  uint64_t total() const {
    return saturating_add(saturating_add(saturating_add(tags, own), saturating_add(reader, jpeg)),
                          compressed);
  }
  // The parts, named as the limit's refusal names them.
  std::string text() const {
    const char* unit = tiled ? "tile" : "strip";
    std::vector<std::string> parts;
    if (tags != 0) parts.emplace_back("the tag values of the TIFF directory");
    if (own != 0) parts.emplace_back(own_text);
    if (reader != 0) parts.push_back(std::string("libtiff's ") + unit + " buffer");
    if (compressed != 0) parts.push_back(std::string("the compressed data of a ") + unit);
    if (jpeg != 0)
      parts.push_back(std::string("the JPEG decoder's coefficients of a whole ") + unit);
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
      if (i > 0) joined += i + 1 == parts.size() ? " and " : ", ";
      joined += parts[i];
    }
    return joined;
  }
};

// How a TIFF file decodes: the image's layout and what its decoding allocates beside it.
struct Sizing {
  PixelLayout layout = PixelLayout::rgb8;
  Buffers buffers;
};

Sizing size_decoding(TIFF* tif, const std::optional<Plan>& plan, uint32_t width, uint32_t height,
                     Reader& reader, uint64_t tag_bytes) {
  Sizing sizing;
  Buffers& b = sizing.buffers;
  b.tiled = TIFFIsTiled(tif) != 0;
  b.tags = tag_bytes;
  uint16_t compression = COMPRESSION_NONE, spp = 1, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (width == 0 || height == 0) return sizing;
  if (plan) {
    sizing.layout = plan->layout;
    if (b.tiled) {
      b.own = TIFFTileSize64(tif);
      b.own_text = "the TIFF decoder's tile buffer";
    } else if (plan->separate || plan->invert || plan->replicate ||
               !(plan->convert == Convert::none || plan->convert == Convert::lab)) {
      // The strip is read whole into a buffer and converted from there (read_strips).
      const size_t src_row =
          (size_t{width} * (plan->separate ? 1 : plan->spp) * plan->bits + 7) / 8;
      b.own = uint64_t{src_row} * rows_per_strip(tif, height);
      b.own_text = "the TIFF decoder's strip buffer";
    }
  } else {
    RgbaReader rgba(tif);
    if (!rgba.ok) return sizing;
    sizing.layout = rgba.img.alpha != 0 ? PixelLayout::rgba8 : PixelLayout::rgb8;
    if (rgba.img.alpha == 0) {
      b.own = uint64_t{width} * 4 * rgba_band_rows(tif, width, height);
      b.own_text = "the RGBA rows of its strips";
    }
    // The reader takes one strip or tile at a time, of every plane at once.
    const uint64_t unit = b.tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    b.reader = unit * (planar == PLANARCONFIG_SEPARATE ? spp : 1);
  }
  if (compression != COMPRESSION_NONE) {
    // libtiff reads the compressed data of a strip or tile whole, into a buffer it keeps for the
    // largest; a byte count beyond the end of the file is read only as far as the file goes.
    const uint64_t file_size = reader.size().value_or(UINT64_MAX);
    const uint64_t listed = b.tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
    for (uint64_t i = 0; i < listed; ++i) {
      const uint64_t count = TIFFGetStrileByteCount(tif, static_cast<uint32_t>(i));
      if (count == 0) break;  // the strip table ends here: decoding stops at this gap too
      b.compressed = std::max(b.compressed, std::min(count, file_size));
    }
  }
  if (compression == COMPRESSION_JPEG) b.jpeg = jpeg_strile_bytes(tif, reader, 0);
  return sizing;
}

// The first strip or tile speaks for the coefficients of the others; each other one is looked
// at only where its JPEG data read in several scans could take it past the limit: at most 128
// bytes for each 8 x 8 block of a sample, counted in MCUs of up to 32 x 32 pixels.
std::optional<PipelineError> jpeg_striles_fit(TIFF* tif, Reader& reader, uint32_t width,
                                              uint32_t height, const Sizing& sizing,
                                              uint64_t limit) {
  uint16_t compression = COMPRESSION_NONE, spp = 1, planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
  if (compression != COMPRESSION_JPEG) return std::nullopt;
  uint32_t unit_w = width, unit_h = rows_per_strip(tif, height);
  if (TIFFIsTiled(tif)) {
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &unit_w);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &unit_h);
  }
  const auto padded = [](uint64_t n) { return (n + 31) / 32 * 32; };
  const uint64_t most = 2 * padded(unit_w) * padded(unit_h) *
                        (planar == PLANARCONFIG_SEPARATE ? 1 : std::max<uint16_t>(spp, 1));
  Buffers b = sizing.buffers;
  const uint64_t image = image_byte_size(width, height, sizing.layout).value_or(UINT64_MAX);
  b.jpeg = 0;
  const uint64_t others = saturating_add(image, b.total());
  if (others <= limit && most <= limit - others) return std::nullopt;
  const uint64_t listed = TIFFIsTiled(tif) ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  for (uint64_t i = 1; i < listed; ++i) {
    b.jpeg = jpeg_strile_bytes(tif, reader, static_cast<uint32_t>(i));
    if (b.jpeg <= sizing.buffers.jpeg) continue;
    const std::string what = b.text();
    if (auto refused =
            codec_limit_error(width, height, sizing.layout, b.total(), what.c_str(), limit)) {
      return refused;
    }
  }
  return std::nullopt;
}

PResult<Image> read_rgba(TIFF* tif, uint32_t width, uint32_t height, uint64_t limit, Context& ctx) {
  RgbaReader rgba(tif);
  if (!rgba.ok) {
    return tiff_failure(ctx, rgba.message[0] != '\0' ? rgba.message : "unsupported TIFF image");
  }
  TIFFRGBAImage& img = rgba.img;
  // What libtiff reports from here on is a fault of the pixel data: a strip that ends early, a
  // damaged compressed stream. The reader goes on past them, so each is looked for.
  ctx.error.clear();
  // Packed ABGR words are R, G, B, A bytes on a little-endian machine.
  static_assert(std::endian::native == std::endian::little);
  if (img.alpha != 0) {
    auto image = allocate_image(width, height, PixelLayout::rgba8, limit);
    if (!image) return image;
    if (!TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(image->pixels.data()), width, height) ||
        !ctx.error.empty()) {
      return tiff_failure(ctx, "TIFF read failed");
    }
    return image;
  }
  // Opaque: RGB, read in bands of whole strips or tile rows, so that the RGBA rows cost a band
  // and not a second image (counted beside it by size_decoding).
  const uint32_t band = rgba_band_rows(tif, width, height);
  auto image = allocate_image(width, height, PixelLayout::rgb8, limit);
  if (!image) return image;
  auto rows_buffer = PixelBuffer::allocate(static_cast<size_t>(uint64_t{width} * 4 * band));
  if (!rows_buffer) return allocation_error(width, height);
  for (uint32_t y = 0; y < height; y += band) {
    const uint32_t rows = std::min(band, height - y);
    img.row_offset = static_cast<int>(y);
    if (!TIFFRGBAImageGet(&img, reinterpret_cast<uint32_t*>(rows_buffer->data()), width, rows) ||
        !ctx.error.empty()) {
      return tiff_failure(ctx, "TIFF read failed");
    }
    base::detail::widen_pixels(rows_buffer->data(), PixelLayout::rgba8, size_t{width} * rows, false,
                               image->row(y));
  }
  return image;
}

// The image size, with a missing Photometric tag filled in: one sample (or one and an extra one)
// is min-is-black and three are RGB. libtiff has taken every sample after the first for an extra
// one by now.
bool read_size(TIFF* tif, uint32_t& width, uint32_t& height, uint16_t& photometric) {
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) ||
      !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) {
    return false;
  }
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return true;
  uint16_t spp = 1;
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
  if (spp == 1 || spp == 2) {
    photometric = PHOTOMETRIC_MINISBLACK;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
  } else if (spp == 3) {
    photometric = PHOTOMETRIC_RGB;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 0, static_cast<uint16_t*>(nullptr));
  }
  return true;
}

// The tag values are bounded before libtiff loads them: it reads every tag's values while
// opening, before any limit applies but that of one block.
std::optional<PipelineError> tags_over_limit(const std::optional<StoredDirectory>& stored,
                                             uint64_t limit) {
  if (!stored || stored->tag_bytes <= limit) return std::nullopt;
  return PipelineError::codec(
      "the TIFF directory's tags hold " + std::to_string(stored->tag_bytes) +
      " bytes of values, more than the decoding limit of " + std::to_string(limit) + " bytes");
}

// Below this, libtiff's own bookkeeping (codec states, tables of a few kilobytes) is not
// refused, whatever is left of the limit.
constexpr uint64_t kLibtiffSmallBytes = uint64_t{1} << 20;

}  // namespace

PResult<Image> decode_tiff(Reader& reader, uint64_t limit) {
  Context ctx;
  ctx.reader = &reader;
  const auto stored = read_stored_directory(reader);
  if (auto refused = tags_over_limit(stored, limit)) return std::move(*refused);
  TiffHandle handle{open_tiff(ctx, limit)};
  if (handle.tif == nullptr) return tiff_failure(ctx, "not a TIFF file");
  uint32_t width = 0, height = 0;
  uint16_t photometric = 0;
  if (!read_size(handle.tif, width, height, photometric)) {
    return tiff_failure(ctx, "the TIFF file gives no image size");
  }
  if ((photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_RGB) && stored &&
      stored->photometric == uint32_t{PHOTOMETRIC_PALETTE}) {
    return PipelineError::codec("the TIFF palette image has no readable colour map");
  }
  const auto plan = native_plan(handle.tif);
  // The limit first, then the strip table, then the pixels: a small file declaring a large image
  // fails before its memory is taken.
  const Sizing sizing =
      size_decoding(handle.tif, plan, width, height, reader, stored ? stored->tag_bytes : 0);
  const PixelLayout layout = sizing.layout;
  const auto bytes = image_byte_size(width, height, layout);
  if (!bytes || *bytes > limit) return limit_error(width, height, layout, limit);
  const std::string what = sizing.buffers.text();
  if (auto refused =
          codec_limit_error(width, height, layout, sizing.buffers.total(), what.c_str(), limit)) {
    return std::move(*refused);
  }
  if (width != 0 && height != 0 && !striles_cover_the_image(handle.tif, width, height, ctx)) {
    return tiff_failure(ctx, "TIFF read failed");
  }
  if (auto refused = jpeg_striles_fit(handle.tif, reader, width, height, sizing, limit)) {
    return std::move(*refused);
  }
  // Opened again with libtiff's blocks bounded by what the image and this decoder's buffers
  // leave of the limit: a block the figure above missed fails with libtiff's text instead of
  // taking memory past the limit.
  const uint64_t left = limit - *bytes - sizing.buffers.own;  // the figure fits: no wrap
  TIFFClose(handle.tif);
  handle.tif = open_tiff(ctx, std::max(left, std::min(limit, kLibtiffSmallBytes)));
  TIFF* tif = handle.tif;
  if (tif == nullptr || !read_size(tif, width, height, photometric)) {
    return tiff_failure(ctx, "TIFF read failed");
  }
  if (!plan) return read_rgba(tif, width, height, limit, ctx);
  auto made = allocate_image(width, height, plan->layout, limit);
  if (!made) return made;
  Image image = std::move(made).value();
  if (width == 0 || height == 0) return image;
  const bool ok = TIFFIsTiled(tif) ? read_tiles(tif, *plan, image, limit, ctx)
                                   : read_strips(tif, *plan, image, ctx);
  if (!ok) return tiff_failure(ctx, "TIFF read failed");
  if (plan->convert == Convert::lab) lab_to_srgb(image);
  if (plan->convert != Convert::cmyk) fix_associated_alpha(tif, image);
  return image;
}

std::optional<HeaderInfo> tiff_header(Reader& reader) {
  Context ctx;
  ctx.reader = &reader;
  const auto stored = read_stored_directory(reader);
  if (tags_over_limit(stored, kDecodeLimitBytes)) return std::nullopt;
  TiffHandle handle{open_tiff(ctx, kDecodeLimitBytes)};
  if (handle.tif == nullptr) return std::nullopt;
  uint32_t width = 0, height = 0;
  uint16_t photometric = 0;
  if (!read_size(handle.tif, width, height, photometric)) return std::nullopt;
  const Sizing sizing = size_decoding(handle.tif, native_plan(handle.tif), width, height, reader,
                                      stored ? stored->tag_bytes : 0);
  return HeaderInfo{{width, height}, sizing.buffers.total()};
}

}  // namespace kiv::decode::detail
