// TIFF through libtiff, into memory: the image's own layout and depth, deflate-compressed
// strips, float as IEEE samples, alpha marked as unassociated.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <tiffio.h>

#include "encode/encode_common.hpp"
#include "kiv/encode.hpp"

namespace kiv {

namespace {

// The file being built: libtiff seeks back to patch offsets and reads its directory back.
struct MemoryFile {
  // Growing buffer that holds the file. `pos` may pass its end after a seek. `failed` marks a
  // growth that threw, and `error` keeps the first libtiff message.
  std::vector<uint8_t> data;
  uint64_t pos = 0;
  bool failed = false;
  std::string error;
};

// Copies up to the end of the data and returns 0 at or past it.
tmsize_t mem_read(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (size <= 0 || f->pos >= f->data.size()) return 0;
  const uint64_t n = std::min<uint64_t>(static_cast<uint64_t>(size), f->data.size() - f->pos);
  std::memcpy(buf, f->data.data() + f->pos, static_cast<size_t>(n));
  f->pos += n;
  return static_cast<tmsize_t>(n);
}

// Writes at `pos` and grows the data to fit. A write after seeking past the end leaves the gap
// zero-filled by resize.
tmsize_t mem_write(thandle_t h, void* buf, tmsize_t size) {
  auto* f = static_cast<MemoryFile*>(h);
  if (size <= 0) return 0;
  try {
    const uint64_t end = f->pos + static_cast<uint64_t>(size);
    if (end > f->data.size()) {
      if (end > f->data.capacity())
        f->data.reserve(std::max<uint64_t>(end, f->data.capacity() * 2));
      f->data.resize(static_cast<size_t>(end));
    }
  } catch (...) {
    f->failed = true;
    // Returning -1 reports the failed write to libtiff, and `failed` later turns it into an
    // out-of-memory error.
    return -1;
  }
  std::memcpy(f->data.data() + f->pos, buf, static_cast<size_t>(size));
  f->pos += static_cast<uint64_t>(size);
  return size;
}

// SEEK_SET uses base 0. A target before the start returns -1 and leaves `pos` unchanged, while one
// past the end is allowed.
toff_t mem_seek(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  int64_t base = 0;
  if (whence == SEEK_CUR)
    base = static_cast<int64_t>(f->pos);
  else if (whence == SEEK_END)
    base = static_cast<int64_t>(f->data.size());
  const int64_t target = base + static_cast<int64_t>(offset);
  if (target < 0) return static_cast<toff_t>(-1);
  f->pos = static_cast<uint64_t>(target);
  return f->pos;
}

// Closing does nothing because the buffer belongs to the caller.
int mem_close(thandle_t) { return 0; }
toff_t mem_size(thandle_t h) { return static_cast<MemoryFile*>(h)->data.size(); }
// Returning 0 declines mapping, so libtiff reads through mem_read instead.
int mem_map(thandle_t, void**, toff_t*) { return 0; }
void mem_unmap(thandle_t, void*, toff_t) {}

// Errors are kept per file: the process-wide handler would race between pool threads.
int on_tiff_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  // Only the first message is kept, truncated to the 511 characters the buffer holds.
  auto* f = static_cast<MemoryFile*>(user);
  if (f->error.empty()) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    try {
      f->error = module && *module ? std::string(module) + ": " + buf : std::string(buf);
    } catch (...) {
    }
  }
  // Returning 1 marks the error handled, so libtiff does not also call its process-wide handler.
  return 1;
}
// Warnings are dropped.
int on_tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

// Writes the image in its own layout and depth. Grey with alpha is refused, and the size is
// checked before the pixels.
PResult<std::vector<uint8_t>> encode_tiff(const Image& image) {
  using namespace encode::detail;
  const unsigned channels = channel_count(image.layout);
  if (channels == 2)
    return PipelineError::codec("TIFF encoding does not take grey images with alpha");
  if (image.width < 1 || image.height < 1) {
    return PipelineError::codec("Invalid image size (" + std::to_string(image.width) + " x " +
                                std::to_string(image.height) +
                                ") to encode as TIFF: width and height must be >= 1");
  }
  if (!pixels_complete(image)) return incomplete_pixels("TIFF");

  return guard_allocation("TIFF", [&]() -> PResult<std::vector<uint8_t>> {
    // 1, 2 or 4 bytes per sample. Only 4 means float.
    const unsigned depth = bytes_per_sample(image.layout);
    const bool is_float = depth == 4;
    const size_t row_bytes = image.row_bytes();
    const uint64_t raw = uint64_t{row_bytes} * image.height;

    MemoryFile file;
    // The first reservation guesses half the raw size plus 4 KiB, capped at 64 MiB. Example: 10 MB
    // of pixels reserves about 5 MB.
    file.data.reserve(static_cast<size_t>(std::min<uint64_t>(raw / 2 + 4096, 64u << 20)));
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) return PipelineError::codec("TIFF encoding failed: out of memory");
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_tiff_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_tiff_warning, &file);
    // Classic TIFF holds 32-bit offsets; data that might not fit goes into a BigTIFF.
    const char* mode = raw > 0xF0000000u ? "w8" : "w";
    TIFF* tif = TIFFClientOpenExt("memory", mode, &file, mem_read, mem_write, mem_seek, mem_close,
                                  mem_size, mem_map, mem_unmap, options);
    TIFFOpenOptionsFree(options);
    // An out-of-memory failure takes precedence, then libtiff's message, then the caller's
    // fallback text.
    auto failure = [&](const char* fallback) {
      return PipelineError::codec(file.failed ? std::string("TIFF encoding failed: out of memory")
                                  : !file.error.empty() ? "TIFF encoding failed: " + file.error
                                                        : std::string(fallback));
    };
    if (tif == nullptr) return failure("TIFF encoding failed: the file could not be started");

    // Every tag is attempted, and one failure fails the encode after closing the handle.
    bool ok = true;
    ok &= TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, image.width) == 1;
    ok &= TIFFSetField(tif, TIFFTAG_IMAGELENGTH, image.height) == 1;
    ok &= TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<uint16_t>(depth * 8)) == 1;
    ok &= TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<uint16_t>(channels)) == 1;
    ok &= TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT,
                       static_cast<uint16_t>(is_float ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT)) ==
          1;
    ok &= TIFFSetField(
              tif, TIFFTAG_PHOTOMETRIC,
              static_cast<uint16_t>(channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB)) == 1;
    ok &= TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<uint16_t>(PLANARCONFIG_CONTIG)) == 1;
    if (channels == 4) {
      // The fourth sample is declared unassociated alpha, meaning colour is not premultiplied.
      const uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
      ok &= TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<uint16_t>(1), extra) == 1;
    }
    ok &= TIFFSetField(tif, TIFFTAG_COMPRESSION,
                       static_cast<uint16_t>(COMPRESSION_ADOBE_DEFLATE)) == 1;
    ok &= TIFFSetField(tif, TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_LIBDEFLATE) == 1;
    ok &= TIFFSetField(tif, TIFFTAG_ZIPQUALITY, 6) == 1;
    // Horizontal differencing makes integer samples compress much better; float samples keep
    // none, which every reader understands.
    ok &=
        TIFFSetField(tif, TIFFTAG_PREDICTOR,
                     static_cast<uint16_t>(is_float ? PREDICTOR_NONE : PREDICTOR_HORIZONTAL)) == 1;
    // Aims for about 256 KiB per strip, between 1 row and the full height. Example: width 1000
    // RGB8 gives 3000-byte rows and 87 rows per strip, while a row over 256 KiB gives 1.
    const uint32_t rows_per_strip = static_cast<uint32_t>(
        std::max<size_t>(1, std::min<size_t>(image.height, (256u << 10) / row_bytes)));
    ok &= TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rows_per_strip) == 1;
    if (!ok) {
      TIFFClose(tif);
      return failure("TIFF encoding failed: a tag could not be set");
    }
    // libtiff's predictor differences the strip in place, so each strip is handed over as a
    // copy: the caller's image is never written to.
    std::vector<uint8_t> strip;
    try {
      strip.resize(row_bytes * rows_per_strip);
    } catch (...) {
      TIFFClose(tif);
      // The handle is closed before the exception is rethrown out of the lambda to
      // guard_allocation.
      throw;
    }
    for (uint32_t y = 0; y < image.height; y += rows_per_strip) {
      // The last strip may be shorter. Example: height 200 with 87 rows per strip gives strips of
      // 87, 87 and 26 rows.
      const uint32_t rows = std::min(rows_per_strip, image.height - y);
      // Copies `rows` consecutive rows starting at row y into the strip buffer.
      std::memcpy(strip.data(), image.row(y), row_bytes * rows);
      if (TIFFWriteEncodedStrip(tif, y / rows_per_strip, strip.data(),
                                static_cast<tmsize_t>(row_bytes * rows)) < 0) {
        TIFFClose(tif);
        return failure("TIFF encoding failed while writing the pixels");
      }
    }
    // The directory must be written before close, and only then is the file complete in
    // `file.data`.
    const bool written = TIFFWriteDirectory(tif) == 1;
    TIFFClose(tif);
    // `failed` is checked as well, since a failed growth may surface only here.
    if (!written || file.failed) return failure("TIFF encoding failed while writing the directory");
    // The buffer holds the whole TIFF and is moved out instead of copied.
    return std::move(file.data);
  });
}

}  // namespace kiv
