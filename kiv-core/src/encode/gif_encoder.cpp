// One-frame GIF through giflib: the colours reduced to one global palette, with a transparent
// index (in a graphics control extension) when an RGBA image has transparent pixels.
#include <string>

#include <gif_lib.h>

#include "encode/encode_common.hpp"
#include "encode/quantize.hpp"
#include "kiv/encode.hpp"

namespace kiv {

namespace {

// Encodes an 8-bit RGB or RGBA image as a one-frame GIF held in memory. quantize reduces the
// pixels to a palette plus one index per pixel. giflib then writes through write_to_sink, which
// appends to the vector carried in GifSink. A failed append is recorded in a flag rather than
// thrown into the C library. Each giflib failure after the handle opens goes through the `fail`
// lambda, which closes the handle and frees the colour map before reporting. Whenever the sink's
// flag is set, the error is given as out of memory instead of giflib's own code.
struct GifSink {
  // Not owned: it points at the encoder's local output vector, which must outlive the giflib
  // handle.
  std::vector<uint8_t>* out;
  // Set when an append throws. giflib only sees a short write, so this flag is the only record
  // that memory ran out.
  bool failed = false;
};

// giflib's output callback returns the number of bytes it accepted. Returning 0 when an exception
// is caught keeps the exception out of the C code and makes giflib report a write error.
int write_to_sink(GifFileType* gif, const GifByteType* data, int length) {
  auto* sink = static_cast<GifSink*>(gif->UserData);
  try {
    sink->out->insert(sink->out->end(), data, data + length);
  } catch (...) {
    sink->failed = true;
    return 0;
  }
  return length;
}

PipelineError gif_error(const char* step, int code) {
  // The string may be null for an unknown code, hence the fallback text below.
  const char* text = GifErrorString(code);
  return PipelineError::codec(std::string("GIF encoding failed (") + step +
                              "): " + (text ? text : "unknown error"));
}

}  // namespace

PResult<std::vector<uint8_t>> encode_gif(const Image& image) {
  using namespace encode::detail;
  if (image.layout != PixelLayout::rgb8 && image.layout != PixelLayout::rgba8) {
    return PipelineError::codec("GIF encoding takes only 8-bit RGB and RGBA images");
  }
  // GIF screen and image sizes are 16-bit fields, which is where the 65535 limit comes from.
  if (image.width < 1 || image.height < 1 || image.width > 65535 || image.height > 65535) {
    return PipelineError::codec("Invalid image size (" + std::to_string(image.width) + " x " +
                                std::to_string(image.height) +
                                ") to encode as GIF: width and height must be >= 1 and <= 65535");
  }
  if (!pixels_complete(image)) return incomplete_pixels("GIF");

  return guard_allocation("GIF", [&]() -> PResult<std::vector<uint8_t>> {
    IndexedImage indexed = quantize(image);
    // The colour table's size is a power of two from 2 to 256.
    int table = 2;
    while (table < static_cast<int>(indexed.palette.size())) table *= 2;
    // Entries past the palette stay black; for example, 5 palette colours give a table of 8 with 3
    // unused entries.
    std::vector<GifColorType> colors(static_cast<size_t>(table), GifColorType{0, 0, 0});
    for (size_t i = 0; i < indexed.palette.size(); ++i) {
      colors[i] = GifColorType{indexed.palette[i][0], indexed.palette[i][1], indexed.palette[i][2]};
    }

    std::vector<uint8_t> out;
    out.reserve(64 * 1024);
    GifSink sink{&out};
    int error = 0;
    GifFileType* gif = EGifOpen(&sink, write_to_sink, &error);
    // Neither the map nor a usable handle exists yet, so there is nothing else to release.
    if (gif == nullptr) return gif_error("open", error);
    ColorMapObject* map = GifMakeMapObject(table, colors.data());
    if (map == nullptr) {
      EGifCloseFile(gif, &error);
      return PipelineError::codec("GIF encoding failed: out of memory");
    }
    auto fail = [&](const char* step) -> PResult<std::vector<uint8_t>> {
      // The error code is read before closing, because EGifCloseFile releases `gif`.
      int code = gif->Error;
      int close_error = 0;
      EGifCloseFile(gif, &close_error);
      GifFreeMapObject(map);
      if (sink.failed) return PipelineError::codec("GIF encoding failed: out of memory");
      return gif_error(step, code);
    };

    // Selects the GIF89 header, which the optional graphics control extension below requires.
    EGifSetGifVersion(gif, true);
    const int w = static_cast<int>(image.width);
    const int h = static_cast<int>(image.height);
    // The 8 is the colour resolution, and 0 is the background colour index.
    if (EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_ERROR) return fail("screen descriptor");
    if (indexed.transparent) {
      GraphicsControlBlock gcb{};
      gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
      gcb.UserInputFlag = false;
      gcb.DelayTime = 0;
      gcb.TransparentColor = *indexed.transparent;
      GifByteType ext[4];
      const size_t len = EGifGCBToExtension(&gcb, ext);
      if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(len), ext) == GIF_ERROR) {
        return fail("graphics control extension");
      }
    }
    // No local colour map is given, so the global table applies, and the image is not interlaced.
    if (EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_ERROR)
      return fail("image descriptor");
    for (uint32_t y = 0; y < image.height; ++y) {
      // The indices are stored row after row, `width` per row, so row y starts at y times width.
      if (EGifPutLine(gif, indexed.indices.data() + size_t{y} * image.width, w) == GIF_ERROR) {
        return fail("pixels");
      }
    }
    // The map is freed here because after EGifCloseFile the handle is gone whatever the result, so
    // the close path cannot use `fail`.
    GifFreeMapObject(map);
    if (EGifCloseFile(gif, &error) == GIF_ERROR) {
      if (sink.failed) return PipelineError::codec("GIF encoding failed: out of memory");
      return gif_error("close", error);
    }
    // A failed write need not make the close fail, so the flag is checked again before the bytes
    // are returned.
    if (sink.failed) return PipelineError::codec("GIF encoding failed: out of memory");
    return out;
  });
}

}  // namespace kiv
