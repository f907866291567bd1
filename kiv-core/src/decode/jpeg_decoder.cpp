// JPEG through libjpeg-turbo: grey stays grey, colour comes out as RGB8, Adobe CMYK/YCCK is
// converted to RGB8 row by row.
//
// libjpeg reports fatal errors through error_exit, whose default ends the process. Ours jumps
// back with longjmp, so every libjpeg call sits in one of the small setjmp functions below, whose
// frames hold no C++ object with a destructor; everything owning memory lives in the caller.
#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs size_t and FILE declared first; jerror.h names the arithmetic decoder's
// warning only after jpeglib.h has brought in the configuration. jpegint.h gives the marker
// reader's count of the bytes it passed over.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
#include <jpegint.h>
// clang-format on

#include "decode/formats.hpp"
#include "decode/jpeg_damage.hpp"

namespace kiv::decode::detail {
extern const void* const kJpegLargeBlocks[];
}  // namespace kiv::decode::detail

namespace kiv::decode::detail {
namespace {

// A progressive file may hold any number of scans, each one a full pass over the coefficients;
// a few hundred tiny scans would make a small file take minutes.
constexpr int kMaxScans = 1000;
// The decoding work a file with several scans may ask for, in passes over every block of the
// image: the usual progressions make about six (a DC scan and a few spectral and refinement
// scans per component), heavily tuned encoders up to about ten.
constexpr uint64_t kMaxScanPasses = 32;

// Between markers libjpeg passes over whatever is not one, and before a marker any number of
// 0xFF fill bytes; both are read until a marker or the end of the file comes. A file whose next
// marker does not come within this many bytes is damaged (a file of zeros after its start
// marker, or another kind of file behind one), and is refused after as many bytes, not after
// reading it to its end.
constexpr uint64_t kMaxBytesWithoutMarker = uint64_t{16} << 20;
constexpr const char* kNoMarker =
    "the JPEG file is damaged: more than 16 MiB of data without a marker";

// The texts of a file that ends before its image does.
constexpr const char* kEndsEarly = "the JPEG file ends early";
constexpr const char* kScansMissing = "the JPEG file ends before every scan of its image has come";

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  // The data ran out and the source handed libjpeg an end marker of its own.
  bool eof_inserted = false;
  // Work accounting of files with several scans: blocks decoded so far and the budget.
  int last_scan = 0;
  uint64_t scan_blocks = 0;
  uint64_t block_budget = 0;
  unsigned components_seen = 0;  // bit c: component c appeared in a scan
  // The image's size and the decoding limit, for the text of libjpeg's own limit.
  JDIMENSION width = 0;
  JDIMENSION height = 0;
  uint64_t limit = 0;
};

struct Source {
  jpeg_source_mgr pub;
  Reader* reader;
  // The 0xFF bytes that the bytes handed to libjpeg end in, however many buffers they fill.
  uint64_t fill_run = 0;
  JOCTET buffer[FileReader::kBufferSize];
};

const JOCTET kFakeEoi[2] = {0xFF, JPEG_EOI};

[[noreturn]] void fail_with(j_common_ptr cinfo, const char* text) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  std::snprintf(err->message, sizeof err->message, "%s", text);
  std::longjmp(err->jump, 1);
}

extern "C" void on_error_exit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  // Whatever libjpeg stumbled over after the data ran out was the end marker we made up.
  if (err->eof_inserted) fail_with(cinfo, kEndsEarly);
  // The lossless processes (SOF3, 7, 11 and 15), which libjpeg names by their marker alone.
  if (err->pub.msg_code == JERR_SOF_UNSUPPORTED && (err->pub.msg_parm.i[0] & 0xf3) == 0xc3) {
    fail_with(cinfo, "lossless JPEG is not supported");
  }
  // libjpeg's whole-image buffers do not fit in what the image left of the limit
  // (max_memory_to_use), and it has no other place to put them.
  if (err->pub.msg_code == JERR_NO_BACKING_STORE) {
    std::snprintf(err->message, sizeof err->message,
                  "image of %u x %u pixels needs more than the decoding limit of %llu bytes with "
                  "the JPEG decoder's own buffers",
                  static_cast<unsigned>(err->width), static_cast<unsigned>(err->height),
                  static_cast<unsigned long long>(err->limit));
    std::longjmp(err->jump, 1);
  }
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// A fault in the entropy-coded data, after which libjpeg would fill the rest with grey; once the
// data has run out, that is what the fault comes from.
[[noreturn]] void fail_damaged(j_common_ptr cinfo, const char* text) {
  fail_with(cinfo, reinterpret_cast<ErrorManager*>(cinfo->err)->eof_inserted ? kEndsEarly : text);
}

// Warnings are not printed. Two leave the whole image (stray bytes before a marker, a missing
// final end marker); the faults of the entropy-coded data mean blocks are missing, which
// libjpeg would fill with grey, and a scan that breaks the progression rules belongs to a
// damaged or hostile file.
extern "C" void on_emit_message(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  ++err->pub.num_warnings;
  if (const char* damage = jpeg_damage_text(err->pub.msg_code)) fail_damaged(cinfo, damage);
  if (err->pub.msg_code == JWRN_BOGUS_PROGRESSION) {
    fail_with(cinfo, "the progressive JPEG file has an invalid scan progression");
  }
}

// Called before each step of the input (a marker segment or one row of blocks of a scan): counts
// the blocks each new scan will decode against the budget.
extern "C" void on_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  if (d->progressive_mode && d->input_scan_number > kMaxScans) {
    fail_with(cinfo, "the progressive JPEG file has too many scans");
  }
  if (d->input_scan_number == err->last_scan) return;
  err->last_scan = d->input_scan_number;
  if (err->block_budget == 0) {
    uint64_t blocks = 0;
    for (int c = 0; c < d->num_components; ++c) {
      blocks += uint64_t{d->comp_info[c].width_in_blocks} * d->comp_info[c].height_in_blocks;
    }
    err->block_budget = kMaxScanPasses * (blocks > 0 ? blocks : 1);
  }
  for (int i = 0; i < d->comps_in_scan; ++i) {
    const jpeg_component_info* comp = d->cur_comp_info[i];
    if (comp == nullptr) continue;
    err->scan_blocks += uint64_t{comp->width_in_blocks} * comp->height_in_blocks;
    if (comp->component_index >= 0 && comp->component_index < 32) {
      err->components_seen |= 1u << comp->component_index;
    }
  }
  if (err->scan_blocks > err->block_budget) {
    fail_with(cinfo, "the JPEG file has too many scans for its image size");
  }
}

extern "C" void init_source(j_decompress_ptr) {}

// How many 0xFF bytes the n bytes at data end in.
size_t trailing_fill(const JOCTET* data, size_t n) {
  size_t count = 0;
  while (count < n && data[n - 1 - count] == 0xFF) ++count;
  return count;
}

extern "C" boolean fill_input_buffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (cinfo->marker != nullptr && cinfo->marker->discarded_bytes > kMaxBytesWithoutMarker) {
    fail_with(reinterpret_cast<j_common_ptr>(cinfo), kNoMarker);
  }
  const size_t n = src->reader->read(src->buffer, sizeof src->buffer);
  if (n == 0) {
    auto* common = reinterpret_cast<j_common_ptr>(cinfo);
    if (src->reader->error_number() != 0) fail_with(common, "read error");
    if (src->reader->tell() == 0) fail_with(common, "the JPEG file is empty");
    // Like libjpeg's own sources: a truncated file ends in an inserted end marker. Whether that
    // cost any part of the image is decided by the warnings that follow and by scans_complete.
    // Arithmetic-coded data gives no sign of a cut: libjpeg reads zeros past its end, as the
    // standard wants, and they decode as a plausible rest of the image. Such data is whole only
    // when the marker after it is in the file.
    if (cinfo->arith_code) fail_with(common, kEndsEarly);
    reinterpret_cast<ErrorManager*>(cinfo->err)->eof_inserted = true;
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kFakeEoi;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
  }
  // Fill bytes cannot stand in image data (there a 0xFF is followed by a zero or a marker) and
  // a marker segment holds at most 64 KiB, so a longer run is padding libjpeg would pass over.
  const size_t fill = trailing_fill(src->buffer, n);
  src->fill_run = fill == n ? src->fill_run + n : fill;
  if (src->fill_run > kMaxBytesWithoutMarker) {
    fail_with(reinterpret_cast<j_common_ptr>(cinfo), kNoMarker);
  }
  src->pub.next_input_byte = src->buffer;
  src->pub.bytes_in_buffer = n;
  return TRUE;
}

extern "C" void skip_input_data(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  const auto want = static_cast<size_t>(count);
  if (want <= src->pub.bytes_in_buffer) {
    src->pub.next_input_byte += want;
    src->pub.bytes_in_buffer -= want;
    return;
  }
  const size_t rest = want - src->pub.bytes_in_buffer;
  src->pub.bytes_in_buffer = 0;
  src->fill_run = 0;  // the skipped bytes are a segment's, not padding
  src->reader->skip(rest);
  fill_input_buffer(cinfo);
}

extern "C" void term_source(j_decompress_ptr) {}

struct Decoder {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  jpeg_progress_mgr progress;
  Source src;
  bool created = false;
};

void install(Decoder& d, Reader& reader) {
  d.cinfo.err = jpeg_std_error(&d.err.pub);
  d.err.pub.error_exit = on_error_exit;
  d.err.pub.emit_message = on_emit_message;
  d.err.message[0] = '\0';
  d.src.reader = &reader;
  d.src.fill_run = 0;
  d.src.pub.init_source = init_source;
  d.src.pub.fill_input_buffer = fill_input_buffer;
  d.src.pub.skip_input_data = skip_input_data;
  d.src.pub.resync_to_restart = jpeg_resync_to_restart;
  d.src.pub.term_source = term_source;
  d.src.pub.next_input_byte = nullptr;
  d.src.pub.bytes_in_buffer = 0;
  d.progress.progress_monitor = on_progress;
}

// Creates the decompressor and reads the header; false on a libjpeg error.
bool read_header(Decoder* d, uint64_t limit) {
  if (setjmp(d->err.jump)) return false;
  jpeg_create_decompress(&d->cinfo);
  // Keeps the large-block functions of jpeg_memory.cpp in every program that decodes JPEG.
  [[maybe_unused]] const void* volatile large_blocks = detail::kJpegLargeBlocks[0];
  d->created = true;
  d->cinfo.src = &d->src.pub;
  d->cinfo.progress = &d->progress;
  d->err.limit = limit;
  jpeg_read_header(&d->cinfo, TRUE);
  switch (d->cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      d->cinfo.out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      d->cinfo.out_color_space = JCS_CMYK;
      break;
    default:
      d->cinfo.out_color_space = JCS_RGB;
      break;
  }
  jpeg_calc_output_dimensions(&d->cinfo);
  return true;
}

// Adobe files store CMYK inverted (0 = full ink); others store it plainly.
void cmyk_row_to_rgb(const JSAMPLE* in, uint8_t* out, JDIMENSION width, bool inverted) {
  for (JDIMENSION x = 0; x < width; ++x, in += 4, out += 3) {
    unsigned c = in[0], m = in[1], y = in[2], k = in[3];
    if (!inverted) {
      c = 255 - c;
      m = 255 - m;
      y = 255 - y;
      k = 255 - k;
    }
    out[0] = static_cast<uint8_t>((c * k + 127) / 255);
    out[1] = static_cast<uint8_t>((m * k + 127) / 255);
    out[2] = static_cast<uint8_t>((y * k + 127) / 255);
  }
}

// Whether a file with several scans brought every scan it needs: every coefficient of every
// component refined to full precision (progressive), or every component in a scan (sequential).
// A file cut between two scans, or whose end marker follows too early, decodes without any
// warning, blurred or with a component missing.
bool scans_complete(j_decompress_ptr cinfo) {
  if (cinfo->progressive_mode) {
    if (cinfo->coef_bits == nullptr) return false;
    for (int c = 0; c < cinfo->num_components; ++c) {
      for (int k = 0; k < DCTSIZE2; ++k) {
        if (cinfo->coef_bits[c][k] != 0) return false;
      }
    }
    return true;
  }
  const auto* err = reinterpret_cast<const ErrorManager*>(cinfo->err);
  const int n = cinfo->num_components;
  return n >= 32 || err->components_seen == (1u << n) - 1;
}

// Decodes every row into the image rows at base (row_bytes apart); cmyk_row is a scratch row of
// output_width x 4 bytes for CMYK files, else null.
bool read_pixels(Decoder* d, uint8_t* base, size_t row_bytes, JSAMPLE* cmyk_row) {
  if (setjmp(d->err.jump)) return false;
  jpeg_start_decompress(&d->cinfo);
  // A file with several scans has been read whole by now, whatever ended its data.
  if (jpeg_has_multiple_scans(&d->cinfo) && !scans_complete(&d->cinfo)) {
    fail_damaged(reinterpret_cast<j_common_ptr>(&d->cinfo), kScansMissing);
  }
  const bool inverted = d->cinfo.saw_Adobe_marker;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    uint8_t* row = base + size_t{d->cinfo.output_scanline} * row_bytes;
    if (cmyk_row != nullptr) {
      JSAMPROW rows[1] = {cmyk_row};
      if (jpeg_read_scanlines(&d->cinfo, rows, 1) != 1) continue;
      cmyk_row_to_rgb(cmyk_row, row, d->cinfo.output_width, inverted);
      continue;
    }
    // Several rows per call, straight into the image.
    JSAMPROW rows[16];
    const JDIMENSION left = d->cinfo.output_height - d->cinfo.output_scanline;
    const JDIMENSION count = left < 16 ? left : 16;
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = row + size_t{i} * row_bytes;
    jpeg_read_scanlines(&d->cinfo, rows, count);
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

// What libjpeg allocates for itself beyond row buffers: a file with several scans (progressive,
// or sequential with one component per scan) is read whole into coefficient arrays first, one
// block of 64 coefficients for each 8 x 8 of every component, padded to whole MCUs.
uint64_t coefficient_bytes(jpeg_decompress_struct& cinfo) {
  if (!jpeg_has_multiple_scans(&cinfo)) return 0;
  uint64_t bytes = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& comp = cinfo.comp_info[c];
    const auto round_up = [](uint64_t n, uint64_t m) { return m == 0 ? n : (n + m - 1) / m * m; };
    bytes += round_up(comp.width_in_blocks, comp.h_samp_factor) *
             round_up(comp.height_in_blocks, comp.v_samp_factor) * sizeof(JBLOCK);
  }
  return bytes;
}

struct DecoderGuard {
  Decoder& d;
  ~DecoderGuard() {
    if (d.created) jpeg_destroy_decompress(&d.cinfo);
  }
};

}  // namespace

PResult<Image> decode_jpeg(Reader& reader, uint64_t limit) {
  auto d = std::make_unique<Decoder>();
  DecoderGuard guard{*d};
  install(*d, reader);
  if (!read_header(d.get(), limit)) return read_failure(reader, d->err.message);

  const PixelLayout layout =
      d->cinfo.out_color_space == JCS_GRAYSCALE ? PixelLayout::l8 : PixelLayout::rgb8;
  if (auto refused = codec_limit_error(
          d->cinfo.output_width, d->cinfo.output_height, layout, coefficient_bytes(d->cinfo),
          "the JPEG decoder's coefficients of the whole image", limit)) {
    return std::move(*refused);
  }
  auto image = allocate_image(d->cinfo.output_width, d->cinfo.output_height, layout, limit);
  if (!image) return image;
  std::vector<JSAMPLE> cmyk;
  if (d->cinfo.out_color_space == JCS_CMYK) cmyk.resize(size_t{d->cinfo.output_width} * 4);
  // libjpeg's whole-image buffers (the coefficient arrays of a file in several scans) may take
  // what the image and the CMYK row left of the limit; beyond it libjpeg refuses the file
  // instead of allocating, should the figure counted above ever fall short. 0 would mean no
  // limit at all.
  const uint64_t used = image->pixels.size() + cmyk.size();
  const uint64_t left = used < limit ? limit - used : 0;
  d->cinfo.mem->max_memory_to_use = static_cast<long>(std::clamp<uint64_t>(left, 1, LONG_MAX));
  d->err.width = d->cinfo.output_width;
  d->err.height = d->cinfo.output_height;

  if (!read_pixels(d.get(), image->pixels.data(), image->row_bytes(),
                   cmyk.empty() ? nullptr : cmyk.data())) {
    return read_failure(reader, d->err.message);
  }
  return image;
}

std::optional<HeaderInfo> jpeg_header(Reader& reader) {
  auto d = std::make_unique<Decoder>();
  DecoderGuard guard{*d};
  install(*d, reader);
  if (!read_header(d.get(), kDecodeLimitBytes)) return std::nullopt;
  return HeaderInfo{{d->cinfo.image_width, d->cinfo.image_height}, coefficient_bytes(d->cinfo)};
}

}  // namespace kiv::decode::detail
