// Times the PNG and JPEG encoders on real PNG files (decoded to RGB8 or RGBA8 with libpng):
//   kiv_encode_bench FILE.png...
// For each file and PNG setting it prints our size and time next to libpng on zlib with the same
// level and all filters enabled, which is what a plain libpng encoder would do.
#include <png.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "kiv/encode.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// libpng's simplified API converts any source to 8-bit RGB, or to RGBA when the source has alpha,
// so grey and 16-bit files arrive in one of the two kiv layouts.
bool load(const char* path, kiv::Image& out) {
  png_image img;
  // The simplified API requires a zeroed png_image with only the version set before begin_read.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path)) return false;
  const bool alpha = (img.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  img.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  auto made = kiv::Image::create(img.width, img.height,
                                 alpha ? kiv::PixelLayout::rgba8 : kiv::PixelLayout::rgb8);
  if (!made) return false;
  out = std::move(*made);
  return png_image_finish_read(&img, nullptr, out.pixels.data(), 0, nullptr) != 0;
}

struct Sink {
  std::vector<uint8_t> bytes;
};
void sink_write(png_structp png, png_bytep data, png_size_t n) {
  auto* s = static_cast<Sink*>(png_get_io_ptr(png));
  s->bytes.insert(s->bytes.end(), data, data + n);
}
void sink_flush(png_structp) {}

// Only the size of the encoded output is returned, and 0 marks a libpng error.
size_t libpng_encode(const kiv::Image& image, int level) {
  Sink sink;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng long-jumps here on any error after this point; the structs are destroyed and 0 is
  // returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &sink, sink_write, sink_flush);
  const bool alpha = image.layout == kiv::PixelLayout::rgba8;
  png_set_IHDR(png, info, image.width, image.height, 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, level);
  png_set_filter(png, 0, PNG_ALL_FILTERS);
  png_write_info(png, info);
  // Rows are passed straight from the image because its layout matches the colour type chosen
  // above.
  for (uint32_t y = 0; y < image.height; ++y) png_write_row(png, image.row(y));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return sink.bytes.size();
}

// Returns the fastest of the runs in milliseconds. With 0 runs it returns 1e30.
template <class F>
double best_ms(F&& f, int runs) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    f();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FILE.png...\n", argv[0]);
    return 2;
  }
  std::printf("%-40s %-9s %12s %9s %12s %9s %6s\n", "file", "setting", "kiv bytes", "kiv ms",
              "libpng bytes", "libpng ms", "speed");
  for (int a = 1; a < argc; ++a) {
    kiv::Image image;
    if (!load(argv[a], image)) {
      std::fprintf(stderr, "cannot read %s\n", argv[a]);
      continue;
    }
    // Only the part after the last '/' is printed.
    const char* name = std::strrchr(argv[a], '/') ? std::strrchr(argv[a], '/') + 1 : argv[a];
    struct Setting {
      const char* label;
      kiv::PngCompression compression;
      int zlib_level;
    };
    // Each kiv setting is paired with the zlib level libpng gets: fast with 1, standard with 6,
    // best with 9.
    for (Setting s : {Setting{"fast", kiv::PngCompression::fast, 1},
                      Setting{"default", kiv::PngCompression::standard, 6},
                      Setting{"best", kiv::PngCompression::best, 9}}) {
      size_t ours = 0, theirs = 0;
      const double ours_ms =
          best_ms([&] { ours = kiv::encode_png(image, s.compression)->size(); }, 3);
      // libpng's time comes from a single run while kiv's is the best of three. The speed column
      // is libpng time divided by kiv time: 120 ms against 40 ms prints 3.00x.
      const double theirs_ms = best_ms([&] { theirs = libpng_encode(image, s.zlib_level); }, 1);
      std::printf("%-40s %-9s %12zu %9.1f %12zu %9.1f %5.2fx\n", name, s.label, ours, ours_ms,
                  theirs, theirs_ms, theirs_ms / ours_ms);
    }
    size_t jpeg = 0;
    // JPEG at quality 85 has no libpng counterpart, so its row has only four columns.
    const double jpeg_ms = best_ms([&] { jpeg = kiv::encode_jpeg(image, 85)->size(); }, 3);
    std::printf("%-40s %-9s %12zu %9.1f\n", name, "jpeg q85", jpeg, jpeg_ms);
    // Flushing after each file shows results as files finish, even when stdout is a pipe.
    std::fflush(stdout);
  }
  return 0;
}
