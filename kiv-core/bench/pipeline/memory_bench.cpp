// Measured memory peaks beside the library's estimates, each run in a child process of its own
// so that its peak resident size (getrusage) is its own.
//
//   kiv_memory_peaks convert PHOTO [--megapixels N] [--formats jpeg,png,...] [--noise]
//                    [--only-noise] [--alpha] [--quality Q] [--target KIB]
//     The photo is scaled to N megapixels (60 by default, Lanczos-3) and saved as a JPEG at
//     quality 95 beside a PNG of 8-bit RGB noise of the same size (with --noise; --only-noise
//     converts the noise alone; --alpha makes it RGBA), then each is converted at full size to
//     every format at quality Q (85), and towards a target size of KIB (4000) for JPEG, PNG and
//     WebP. Each row prints the run's estimate (estimate_run_footprint on the decoded layout), the
//     measured peak above the bare process, their ratio and the time.
//   kiv_memory_peaks make-limit-files DIR
//     Writes the two files at the decoding limit: a 32768 x 16384 grey PNG and the same as a
//     one-strip uncompressed grey TIFF.
//   kiv_memory_peaks thumbnail [--edge N] [--together] [--preview] FILE...
//     One 64-px (or N) file thumbnail per file, each in its own child; with --together all files
//     at once on one thread each in one child; with --preview the preview command's road
//     (decode, a longest-edge 1920 resize, then a 1024-px thumbnail of the result).
//   kiv_memory_peaks files FILE...
//     Three children per file, each a road a single file takes: its header read as the file list
//     reads it (printing the size and the decoder's own buffers the header counts), a conversion
//     to a JPEG of longest edge 1920, and a 64-px file thumbnail. For hostile files, whose every
//     road should fail quickly or stay within the memory their header counts.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "kiv/decode.hpp"
#include "kiv/encode.hpp"
#include "kiv/file_output.hpp"
#include "kiv/pipeline.hpp"
#include "kiv/resize.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Measured {
  bool ok = false;
  double ms = 0;
  uint64_t peak_bytes = 0;  // the child's maximum resident size
};

// Runs body in a child process; its exit code 0 means success.
template <class Body>
Measured in_child(Body body) {
  std::fflush(stdout);
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("wait4");
    std::exit(1);
  }
  Measured m;
  m.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  m.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  m.peak_bytes = static_cast<uint64_t>(usage.ru_maxrss) * 1024;
  return m;
}

// The peak of a child that does nothing: what every measurement starts from.
uint64_t bare_peak() {
  return in_child([] { return true; }).peak_bytes;
}

double mib(uint64_t bytes) { return static_cast<double>(bytes) / (1 << 20); }

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  return kiv::write_file_atomically(path, bytes).ok();
}

// The photo scaled to about `megapixels`, as a JPEG at quality 95.
bool make_photo(const std::string& photo, double megapixels, const std::string& out) {
  auto decoded = kiv::decode_image(photo);
  if (!decoded) {
    std::fprintf(stderr, "%s\n", kiv::pipeline_error_message(decoded.error()).c_str());
    return false;
  }
  const double scale =
      std::sqrt(megapixels * 1e6 / (double(decoded->width) * double(decoded->height)));
  const auto width = static_cast<uint32_t>(std::lround(decoded->width * scale));
  const auto height = static_cast<uint32_t>(std::lround(decoded->height * scale));
  auto rgb = kiv::to_rgb8(*decoded);
  if (!rgb) return false;
  auto big = kiv::resample(*rgb, width, height, kiv::ResizeFilter::lanczos3);
  if (!big) return false;
  auto jpeg = kiv::encode_jpeg(*big, 95);
  return jpeg && write_bytes(out, *jpeg);
}

bool make_noise(uint32_t width, uint32_t height, kiv::PixelLayout layout, const std::string& out) {
  auto image = kiv::Image::create(width, height, layout);
  if (!image) return false;
  std::mt19937_64 rng(7);
  uint8_t* p = image->pixels.data();
  const size_t n = image->pixels.size();
  for (size_t i = 0; i + 8 <= n; i += 8) {
    const uint64_t v = rng();
    std::memcpy(p + i, &v, 8);
  }
  auto png = kiv::encode_png_own_layout(*image);
  return png && write_bytes(out, *png);
}

// Whether name is one of the comma-separated names of list.
bool listed(const std::string& list, const std::string& name) {
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    if (list.compare(start, end - start, name) == 0) return true;
    start = end + 1;
  }
  return false;
}

struct Conversion {
  const char* name;
  kiv::OutputFormat format;
  const char* ext;
  bool target;
};

int convert(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string photo = argv[2];
  double megapixels = 60;
  std::string formats = "jpeg,png,webp,bmp,gif,tiff,jpeg-target,png-target,webp-target";
  bool noise = false;
  bool only_noise = false;
  bool alpha = false;
  unsigned quality = 85;
  uint32_t target_kib = 4000;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "--megapixels") == 0 && i + 1 < argc) {
      megapixels = std::strtod(argv[++i], nullptr);
    } else if (std::strcmp(argv[i], "--formats") == 0 && i + 1 < argc) {
      formats = argv[++i];
    } else if (std::strcmp(argv[i], "--noise") == 0) {
      noise = true;
    } else if (std::strcmp(argv[i], "--alpha") == 0) {
      alpha = true;
    } else if (std::strcmp(argv[i], "--only-noise") == 0) {
      noise = only_noise = true;
    } else if (std::strcmp(argv[i], "--quality") == 0 && i + 1 < argc) {
      quality = static_cast<unsigned>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--target") == 0 && i + 1 < argc) {
      target_kib = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else {
      return 2;
    }
  }
  std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-peaks-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  std::vector<std::pair<std::string, std::string>> inputs;
  const std::string photo_file = dir + "/photo.jpg";
  // Made in a child, so the parent stays small for the children that fork from it; the parent
  // reads the size from the file.
  Measured made = in_child([&] { return make_photo(photo, megapixels, photo_file); });
  auto size = kiv::read_image_size(photo_file);
  if (!made.ok || !size) {
    std::fprintf(stderr, "cannot make the %.0f MP photo\n", megapixels);
    return 1;
  }
  const uint32_t width = size->first;
  const uint32_t height = size->second;
  if (!only_noise) inputs.emplace_back("photo", photo_file);
  if (noise) {
    const std::string noise_file = dir + "/noise.png";
    const kiv::PixelLayout layout = alpha ? kiv::PixelLayout::rgba8 : kiv::PixelLayout::rgb8;
    if (!in_child([&] { return make_noise(width, height, layout, noise_file); }).ok) return 1;
    inputs.emplace_back("noise", noise_file);
  }
  const Conversion all[] = {
      {"jpeg", kiv::OutputFormat::jpeg, "jpg", false},
      {"png", kiv::OutputFormat::png, "png", false},
      {"webp", kiv::OutputFormat::webp, "webp", false},
      {"bmp", kiv::OutputFormat::bmp, "bmp", false},
      {"gif", kiv::OutputFormat::gif, "gif", false},
      {"tiff", kiv::OutputFormat::tiff, "tif", false},
      {"jpeg-target", kiv::OutputFormat::jpeg, "jpg", true},
      {"png-target", kiv::OutputFormat::png, "png", true},
      {"webp-target", kiv::OutputFormat::webp, "webp", true},
  };
  const uint64_t bare = bare_peak();
  std::printf("%ux%u (%.1f MP), full size, quality %u, targets of %u KiB; bare process %.0f MiB\n",
              width, height, double(width) * height / 1e6, quality, target_kib, mib(bare));
  std::printf("%-6s %-12s %12s %12s %7s %10s\n", "input", "output", "estimate MiB", "measured MiB",
              "ratio", "ms");
  for (const auto& [label, input] : inputs) {
    // The photo decodes as 8-bit RGB, the noise as it was made.
    const kiv::PixelLayout decoded =
        label == "noise" && alpha ? kiv::PixelLayout::rgba8 : kiv::PixelLayout::rgb8;
    for (const Conversion& c : all) {
      if (!listed(formats, c.name)) continue;
      kiv::PipelineOptions options;
      options.resize.mode.kind = kiv::ResizeKind::width;
      options.resize.mode.px = width;
      options.save.format = c.format;
      options.save.quality = static_cast<uint8_t>(std::min(quality, 100u));
      if (c.target) options.save.target_size_kb = target_kib;
      const std::string output = dir + "/out-" + c.name + "." + c.ext;
      const kiv::RunFootprint estimate =
          kiv::estimate_run_footprint(width, height, decoded, options, output, UINT64_MAX);
      Measured m = in_child([&] {
        auto done = kiv::process_one(input, output, options, UINT64_MAX);
        if (!done) std::fprintf(stderr, "%s\n", kiv::pipeline_error_message(done.error()).c_str());
        return done.ok();
      });
      const uint64_t measured = m.peak_bytes > bare ? m.peak_bytes - bare : 0;
      std::printf("%-6s %-12s %12.0f %12.0f %7.2f %10.0f%s\n", label.c_str(), c.name,
                  mib(estimate.bytes), mib(measured),
                  measured > 0 ? double(estimate.bytes) / double(measured) : 0.0, m.ms,
                  m.ok ? "" : "  FAILED");
      std::filesystem::remove(output);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}

// A 32768 x 16384 grey image (512 MiB, the decoding limit) with soft content that compresses.
bool make_limit_files(const std::string& dir) {
  constexpr uint32_t kWidth = 32768, kHeight = 16384;
  auto image = kiv::Image::create(kWidth, kHeight, kiv::PixelLayout::l8);
  if (!image) return false;
  for (uint32_t y = 0; y < kHeight; ++y) {
    uint8_t* row = image->row(y);
    for (uint32_t x = 0; x < kWidth; ++x) row[x] = static_cast<uint8_t>((x / 128 + y / 64) & 255);
  }
  auto png = kiv::encode_png_own_layout(*image);  // 8-bit grey, as stored
  if (!png || !write_bytes(dir + "/grey-limit.png", *png)) return false;
  TIFF* tif = TIFFOpen((dir + "/grey-limit.tif").c_str(), "w");
  if (tif == nullptr) return false;
  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, kWidth) == 1;
  ok &= TIFFSetField(tif, TIFFTAG_IMAGELENGTH, kHeight) == 1;
  ok &= TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) == 1;
  ok &= TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1;
  ok &= TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) == 1;
  ok &= TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
  ok &= TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) == 1;
  ok &= TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kHeight) == 1;
  ok = ok && TIFFWriteEncodedStrip(tif, 0, image->pixels.data(),
                                   static_cast<tmsize_t>(image->pixels.size())) >= 0;
  TIFFClose(tif);
  return ok;
}

template <class T>
bool reported(const kiv::PResult<T>& result) {
  if (!result) std::fprintf(stderr, "%s\n", kiv::pipeline_error_message(result.error()).c_str());
  return result.ok();
}

bool thumbnail_of(const std::string& path, uint32_t edge, bool preview) {
  if (!preview) return reported(kiv::file_thumbnail_data_url(path, edge));
  auto loaded = kiv::load_image_oriented(path, true);
  if (!reported(loaded)) return false;
  kiv::PipelineOptions options;
  options.resize.mode.kind = kiv::ResizeKind::longest_edge;
  options.resize.mode.px = 1920;
  auto made = kiv::transform_image(std::move(*loaded), options);
  return reported(made) && reported(kiv::thumbnail_data_url(*made, 1024));
}

int thumbnails(int argc, char** argv) {
  uint32_t edge = 64;
  bool together = false;
  bool preview = false;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--edge") == 0 && i + 1 < argc) {
      edge = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--together") == 0) {
      together = true;
    } else if (std::strcmp(argv[i], "--preview") == 0) {
      preview = true;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) return 2;
  const uint64_t bare = bare_peak();
  const char* what = preview ? "preview (longest edge 1920, then 1024 px)" : "file thumbnail";
  std::printf("%s, %u px; bare process %.0f MiB\n", what, edge, mib(bare));
  auto row = [&](const std::string& name, const Measured& m) {
    std::printf("%-40s %10.0f ms %10.0f MiB%s\n", name.c_str(), m.ms,
                mib(m.peak_bytes > bare ? m.peak_bytes - bare : 0), m.ok ? "" : "  FAILED");
  };
  if (together) {
    Measured m = in_child([&] {
      std::vector<std::thread> threads;
      std::vector<char> ok(files.size(), 0);
      for (size_t i = 0; i < files.size(); ++i) {
        threads.emplace_back([&, i] { ok[i] = thumbnail_of(files[i], edge, preview) ? 1 : 0; });
      }
      for (auto& t : threads) t.join();
      for (char c : ok) {
        if (c == 0) return false;
      }
      return true;
    });
    row(std::to_string(files.size()) + " files at once", m);
    return 0;
  }
  for (const auto& f : files) {
    row(std::filesystem::path(f).filename().string(),
        in_child([&] { return thumbnail_of(f, edge, preview); }));
  }
  return 0;
}

int files(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-peaks-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string output = tmpl + "/out.jpg";
  const uint64_t bare = bare_peak();
  std::printf("bare process %.0f MiB\n", mib(bare));
  std::printf("%-44s %-9s %10s %10s\n", "file", "road", "ms", "peak MiB");
  for (int i = 2; i < argc; ++i) {
    const std::string path = argv[i];
    const std::string name = std::filesystem::path(path).filename().string();
    const auto row = [&](const char* road, const Measured& m) {
      std::printf("%-44s %-9s %10.0f %10.0f%s\n", name.c_str(), road, m.ms,
                  mib(m.peak_bytes > bare ? m.peak_bytes - bare : 0), m.ok ? "" : "  FAILED");
    };
    row("header", in_child([&] {
          const auto header = kiv::read_image_header(path);
          if (header) {
            std::printf("  %u x %u, decoder's own buffers %.0f MiB\n", header->width,
                        header->height, mib(header->codec_bytes));
            std::fflush(stdout);
          }
          return header.has_value();
        }));
    kiv::PipelineOptions options;
    options.resize.mode.kind = kiv::ResizeKind::longest_edge;
    options.resize.mode.px = 1920;
    options.save.format = kiv::OutputFormat::jpeg;
    row("convert", in_child([&] { return reported(kiv::process_one(path, output, options)); }));
    row("thumbnail", in_child([&] { return thumbnail_of(path, 64, false); }));
  }
  std::filesystem::remove_all(tmpl);
  return 0;
}

int usage() {
  std::fprintf(stderr,
               "usage: kiv_memory_peaks convert PHOTO [--megapixels N] [--formats a,b] [--noise]\n"
               "                        [--only-noise] [--alpha] [--quality Q] [--target KIB]\n"
               "       kiv_memory_peaks make-limit-files DIR\n"
               "       kiv_memory_peaks thumbnail [--edge N] [--together] [--preview] FILE...\n"
               "       kiv_memory_peaks files FILE...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  const std::string mode = argv[1];
  int rc = 2;
  if (mode == "convert") {
    rc = convert(argc, argv);
  } else if (mode == "make-limit-files" && argc == 3) {
    rc = make_limit_files(argv[2]) ? 0 : 1;
  } else if (mode == "thumbnail") {
    rc = thumbnails(argc, argv);
  } else if (mode == "files") {
    rc = files(argc, argv);
  }
  return rc == 2 ? usage() : rc;
}
