// Baseline JPEG through libjpeg-turbo: 4:4:4, JFIF 1.02, the standard tables scaled by the
// quality, with the frame header moved in front of the quantisation tables.
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <jpeglib.h>

#include "base/byte_order.hpp"
#include "encode/encode_common.hpp"
#include "kiv/encode.hpp"

namespace kiv {

namespace {

using base::detail::be16;

struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_jpeg_error(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

void on_jpeg_message(j_common_ptr, int) {}  // warnings and traces stay silent

// Fills `row` (width x 3 bytes) with row y of an RGB8 or RGBA8 image, or points at it.
JSAMPROW rgb_row(const Image& image, uint32_t y, uint8_t* scratch) {
  const uint8_t* src = image.row(y);
  if (image.layout == PixelLayout::rgb8) return const_cast<JSAMPROW>(src);
  for (uint32_t x = 0; x < image.width; ++x) {
    scratch[3 * size_t{x}] = src[4 * size_t{x}];
    scratch[3 * size_t{x} + 1] = src[4 * size_t{x} + 1];
    scratch[3 * size_t{x} + 2] = src[4 * size_t{x} + 2];
  }
  return scratch;
}

// The libjpeg run. Only plain C objects live in this frame, since an error unwinds it with
// longjmp. On success *out holds a malloc'd buffer of *out_size bytes.
bool run_libjpeg(const Image& image, int quality, uint8_t* scratch, unsigned char** out,
                 unsigned long* out_size, char* message) {
  jpeg_compress_struct cinfo;
  JpegErrorManager err;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = on_jpeg_error;
  err.pub.emit_message = on_jpeg_message;
  err.message[0] = '\0';
  if (setjmp(err.jump)) {
    std::memcpy(message, err.message, JMSG_LENGTH_MAX);
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, out, out_size);
  cinfo.image_width = image.width;
  cinfo.image_height = image.height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // JFIF 1.02 with density units 0 and density 1 x 1 (the last two are the defaults).
  cinfo.write_JFIF_header = TRUE;
  cinfo.JFIF_major_version = 1;
  cinfo.JFIF_minor_version = 2;
  cinfo.density_unit = 0;
  cinfo.X_density = 1;
  cinfo.Y_density = 1;
  cinfo.write_Adobe_marker = FALSE;
  for (int c = 0; c < 3; ++c) {
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.optimize_coding = FALSE;
  cinfo.restart_interval = 0;
  cinfo.restart_in_rows = 0;
  cinfo.dct_method = JDCT_ISLOW;
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = rgb_row(image, cinfo.next_scanline, scratch);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// libjpeg writes the quantisation tables before the frame header; the file layout wants SOF0
// first, then DQT, DQT and the four DHT. Every header segment carries its length, so moving
// SOF0 is a plain byte shuffle. False when the stream does not parse as expected.
bool move_frame_header_first(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return false;
  size_t pos = 2;
  size_t first_dqt = 0, sof_start = 0, sof_end = 0;
  while (true) {
    if (pos + 4 > size || data[pos] != 0xFF) return false;
    const uint8_t marker = data[pos + 1];
    if (marker == 0xDA) break;  // SOS: the tables and the frame header all come before it
    const size_t end = pos + 2 + be16(data + pos + 2);
    if (end > size) return false;
    if (marker == 0xDB && first_dqt == 0) first_dqt = pos;
    if (marker == 0xC0) {
      sof_start = pos;
      sof_end = end;
    }
    pos = end;
  }
  if (first_dqt == 0 || sof_start == 0) return false;
  out.clear();
  out.reserve(size);
  if (sof_start < first_dqt) {
    out.assign(data, data + size);
    return true;
  }
  out.insert(out.end(), data, data + first_dqt);
  out.insert(out.end(), data + sof_start, data + sof_end);
  out.insert(out.end(), data + first_dqt, data + sof_start);
  out.insert(out.end(), data + sof_end, data + size);
  return true;
}

}  // namespace

PResult<std::vector<uint8_t>> encode_jpeg(const Image& image, uint8_t quality) {
  using namespace encode::detail;
  if (image.width < 1 || image.height < 1 || image.width > kMaxJpegSide ||
      image.height > kMaxJpegSide) {
    return PipelineError::codec("Invalid image size (" + std::to_string(image.width) + " x " +
                                std::to_string(image.height) +
                                ") to encode as JPEG: width and height must be >= 1 and <= 65535");
  }
  // libjpeg itself stops below the SOF0 limit; refusing here with its own text saves the
  // conversion of an image that could never be encoded.
  if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION) {
    return PipelineError::codec("Maximum supported image dimension is " +
                                std::to_string(JPEG_MAX_DIMENSION) + " pixels");
  }
  if (!pixels_complete(image)) return incomplete_pixels("JPEG");
  const int q = quality < 1 ? 1 : (quality > 100 ? 100 : quality);

  return guard_allocation("JPEG", [&]() -> PResult<std::vector<uint8_t>> {
    // RGB8 and RGBA8 are read row by row; other layouts are converted once.
    const Image* source = &image;
    Image converted;
    if (image.layout != PixelLayout::rgb8 && image.layout != PixelLayout::rgba8) {
      auto rgb = to_rgb8(image);
      if (!rgb) return rgb.error();
      converted = std::move(rgb).value();
      source = &converted;
    }
    std::vector<uint8_t> scratch(size_t{image.width} * 3);
    unsigned char* buffer = nullptr;
    unsigned long buffer_size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = run_libjpeg(*source, q, scratch.data(), &buffer, &buffer_size, message);
    if (!ok) {
      std::free(buffer);
      return PipelineError::codec(message[0] ? std::string(message) : "JPEG encoding failed");
    }
    std::vector<uint8_t> out;
    bool shuffled = false;
    try {
      shuffled = move_frame_header_first(buffer, buffer_size, out);
    } catch (...) {
      std::free(buffer);
      throw;
    }
    std::free(buffer);
    if (!shuffled) return PipelineError::codec("JPEG encoder wrote an unexpected header layout");
    return out;
  });
}

}  // namespace kiv
