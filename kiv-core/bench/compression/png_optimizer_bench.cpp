// Bench program for the lossless PNG optimiser.
//
//   kiv_png_optimizer_bench plain IN.(png|jpg) OUT.png
//       writes the PNG the program saves for that image: 8-bit RGB, or RGBA when the source has
//       alpha, deflate level 6, adaptive filtering (libpng).
//   kiv_png_optimizer_bench optimize IN.png OUT.png [--trial L] [--final L] [--finalists N]
//                           [--serial] [--repeat N]
//       runs the optimiser (after one small warm-up image that starts the pool's threads, as
//       in a running program) and prints "bytes_in bytes_out wall_ms cpu_ms mode" on one line;
//       with --repeat, the best of the runs.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "compression/png_optimizer.hpp"

namespace {

using kiv::compression::detail::RgbaPixels;

// Reads the whole file into memory. A path that cannot be opened gives an empty vector, not an
// error.
std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A failed open and a short write both leave the stream bad, so either one makes this return
// false.
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// JPEG sources: a real photo decoded to RGB (bench input only, errors end the program).
bool decode_jpeg(const std::vector<uint8_t>& bytes, RgbaPixels& out) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr jerr{};
  // libjpeg's standard error manager is used with no recovery point, so nothing here handles a
  // decoding error.
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // Asking for JCS_RGB makes libjpeg convert grey or YCbCr sources to three channels, so each
  // scanline is width * 3 bytes, the size of row.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.width = cinfo.output_width;
  out.height = cinfo.output_height;
  out.depth = 8;
  // Every byte starts at 255. The copy below writes only the first three bytes of each 4-byte
  // pixel (stride x * 4), so every alpha byte stays opaque.
  out.samples.assign(out.row_bytes() * out.height, 255);
  std::vector<uint8_t> row(size_t{out.width} * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW r = row.data();
    // output_scanline is read before jpeg_read_scanlines advances it, so y is the index of the row
    // being decoded by this call.
    const JDIMENSION y = cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &r, 1);
    for (uint32_t x = 0; x < out.width; ++x) {
      std::memcpy(out.samples.data() + size_t{y} * out.row_bytes() + size_t{x} * 4,
                  &row[size_t{x} * 3], 3);
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

// Carries the output vector through libpng's io pointer to write_cb.
struct VecWriter {
  std::vector<uint8_t>* out;
};
// libpng hands over encoded bytes in pieces, and each piece is appended in order. flush_cb does
// nothing because the output is in memory.
void write_cb(png_structp png, png_bytep data, size_t n) {
  auto* w = static_cast<VecWriter*>(png_get_io_ptr(png));
  w->out->insert(w->out->end(), data, data + n);
}
void flush_cb(png_structp) {}

std::vector<uint8_t> plain_png(const RgbaPixels& px, bool alpha) {
  std::vector<uint8_t> out;
  VecWriter w{&out};
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &w, write_cb, flush_cb);
  // Level 6 with all filters enabled lets libpng choose a filter per row.
  png_set_compression_level(png, 6);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  // The output is always 8 bits per sample, so 16-bit sources are narrowed below.
  png_set_IHDR(png, info, px.width, px.height, 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t{px.width} * 4);
  for (uint32_t y = 0; y < px.height; ++y) {
    const uint8_t* src = px.samples.data() + size_t{y} * px.row_bytes();
    // Each big-endian 16-bit sample v becomes round(v * 255 / 65535), computed as (v + 128) / 257.
    // For example, 65535 gives 65663 / 257 = 255, and 0x8080 = 32896 gives 128. The loop reads
    // width * 4 samples, so the source is taken as four samples per pixel.
    if (px.depth == 16) {
      for (size_t i = 0; i < size_t{px.width} * 4; ++i) {
        row[i] = static_cast<uint8_t>(((src[2 * i] << 8 | src[2 * i + 1]) + 128) / 257);
      }
      src = row.data();
    }
    // Without alpha, each 4-byte pixel is copied to a 3-byte RGB row and its fourth byte is
    // dropped. A new vector is made for each row.
    if (!alpha) {
      std::vector<uint8_t> rgb(size_t{px.width} * 3);
      for (uint32_t x = 0; x < px.width; ++x)
        std::memcpy(&rgb[size_t{x} * 3], src + size_t{x} * 4, 3);
      png_write_row(png, rgb.data());
    } else {
      png_write_row(png, const_cast<uint8_t*>(src));
    }
  }
  // After png_write_end, out holds the complete PNG file.
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// For example, colour type 3 at 4 bits with a transparent key prints "type3/4/pal/key". The buffer
// is returned so the call can sit directly in a printf argument list.
const char* mode_name(const kiv::compression::detail::ColorMode& m, char* buf, size_t n) {
  std::snprintf(buf, n, "type%u/%u%s%s", unsigned{m.color_type}, unsigned{m.bit_depth},
                m.color_type == 3 ? "/pal" : "", m.transparent_key ? "/key" : "");
  return buf;
}

// This is CPU time for the whole process, summed over all threads. With the pool running in
// parallel it can therefore exceed the wall time.
double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s plain|optimize IN OUT [options]\n", argv[0]);
    return 2;
  }
  const std::string command = argv[1];
  // The input is read before the command is chosen because both commands use it.
  const std::vector<uint8_t> input = read_file(argv[2]);
  if (command == "plain") {
    RgbaPixels px;
    bool alpha = false;
    const std::string in = argv[2];
    // Only the names ending in .jpg or .jpeg go to libjpeg, and any other path is read as PNG. For
    // a JPEG, alpha stays false.
    if (in.size() > 4 && (in.ends_with(".jpg") || in.ends_with(".jpeg"))) {
      decode_jpeg(input, px);
    } else {
      auto layout = kiv::compression::detail::scan_png_chunks(input);
      auto decoded = kiv::compression::detail::decode_png_rgba(input);
      if (!layout || !decoded) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
      }
      px = std::move(*decoded);
      // Only PNG colour types 4 (grey + alpha) and 6 (RGBA) count as alpha here. A transparency
      // chunk on any other type does not.
      alpha = layout->color_type == 4 || layout->color_type == 6;
    }
    return write_file(argv[3], plain_png(px, alpha)) ? 0 : 1;
  }

  kiv::compression::detail::OptimizerSettings settings;
  int repeat = 1;
  bool verbose = false;
  // Options start after OUT. An option that needs a value is ignored when it comes last, unknown
  // options are skipped silently, and atoi turns non-numeric text into 0.
  for (int i = 4; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--trial" && i + 1 < argc)
      settings.trial_level = std::atoi(argv[++i]);
    else if (a == "--final" && i + 1 < argc)
      settings.final_level = std::atoi(argv[++i]);
    else if (a == "--finalists" && i + 1 < argc)
      settings.finalists = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--serial")
      settings.parallel = false;
    else if (a == "--verbose")
      verbose = true;
    else if (a == "--repeat" && i + 1 < argc)
      repeat = std::atoi(argv[++i]);
  }
  // In the program the pool's threads and their compressors are up before any file comes;
  // one small image brings them up here, outside the timing.
  {
    RgbaPixels warm;
    warm.width = warm.height = 64;
    warm.samples.resize(warm.row_bytes() * warm.height);
    // The pattern i * 7 + i / 256 gives varied bytes, so the warm-up does real compression work.
    // Its result is discarded and no report is collected.
    for (size_t i = 0; i < warm.samples.size(); ++i)
      warm.samples[i] = static_cast<uint8_t>(i * 7 + i / 256);
    (void)kiv::compression::detail::optimize_png_with(plain_png(warm, true), settings);
  }
  kiv::compression::detail::OptimizerReport report;
  std::vector<uint8_t> out;
  // The large starting values make the first run always set both minima. If repeat is 0 or less,
  // no run happens, out stays empty, and these values are printed unchanged.
  double best_wall = 1e300, best_cpu = 1e300;
  for (int r = 0; r < repeat; ++r) {
    const double c0 = cpu_ms();
    const auto t0 = std::chrono::steady_clock::now();
    // The same report is filled on every run, so the printed mode and trials come from the last
    // run.
    auto result = kiv::compression::detail::optimize_png_with(input, settings, &report);
    const auto t1 = std::chrono::steady_clock::now();
    const double c1 = cpu_ms();
    // The first failed run ends the program before anything is written.
    if (!result) {
      std::fprintf(stderr, "optimiser failed: %s\n", result.error().message.c_str());
      return 1;
    }
    out = std::move(*result);
    // The wall and CPU minima are taken separately, so they can come from different runs.
    best_wall = std::min(best_wall, std::chrono::duration<double, std::milli>(t1 - t0).count());
    best_cpu = std::min(best_cpu, c1 - c0);
  }
  if (!write_file(argv[3], out)) return 1;
  if (verbose) {
    std::printf("  analyse %.0f, stage 1 %.0f, stage 2 %.0f, stage 3 %.0f, verify %.0f ms\n",
                report.analyse_ms, report.stage1_ms, report.stage2_ms, report.stage3_ms,
                report.verify_ms);
    for (const auto& t : report.trials) {
      std::printf("  mode %zu strategy %u deflater %u: %zu\n", t.mode,
                  static_cast<unsigned>(t.strategy), static_cast<unsigned>(t.deflater), t.size);
    }
  }
  char buf[64];
  // One line such as "1000 800 120 300 type2/8/f5/d0/input": the mode, then the filter strategy
  // after /f, the deflater after /d, and /input when the report says the input was kept.
  std::printf("%zu %zu %.0f %.0f %s/f%u/d%u%s\n", input.size(), out.size(), best_wall, best_cpu,
              mode_name(report.mode, buf, sizeof buf), static_cast<unsigned>(report.strategy),
              static_cast<unsigned>(report.deflater), report.kept_input ? "/input" : "");
  return 0;
}
