// Resizes raw interleaved 8-bit pixels from a file, timing only the resample, on one thread:
//   kiv_resize_raw IN WIDTH HEIGHT CHANNELS OUT_WIDTH OUT_HEIGHT FILTER RUNS OUT
// FILTER is a filter's wire name: nearest, bilinear, hamming, catmull-rom, mitchell, lanczos3.
// Prints the median and the fastest run in milliseconds; writes the raw result to OUT.
#include <tbb/task_arena.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "json/wire_names.hpp"
#include "kiv/resize.hpp"

int main(int argc, char** argv) {
  if (argc != 10) {
    std::fprintf(stderr,
                 "usage: %s IN WIDTH HEIGHT CHANNELS OUT_WIDTH OUT_HEIGHT FILTER RUNS OUT\n",
                 argv[0]);
    return 2;
  }
  const auto number = [](const char* s) {
    return static_cast<uint32_t>(std::strtoul(s, nullptr, 10));
  };
  const uint32_t w = number(argv[2]), h = number(argv[3]), ch = number(argv[4]);
  const uint32_t ow = number(argv[5]), oh = number(argv[6]);
  const std::string filter_name = argv[7];
  const int runs = std::max(1, static_cast<int>(number(argv[8])));
  // The filter by its wire name.
  const auto& filters = kiv::json::detail::Names<kiv::ResizeFilter>::table;
  const auto* found = std::find_if(std::begin(filters), std::end(filters),
                                   [&](const auto& f) { return filter_name == f.second; });
  if (found == std::end(filters) || (ch != 3 && ch != 4)) {
    std::fprintf(stderr, "unknown filter or channel count\n");
    return 2;
  }
  auto img = kiv::Image::create(w, h, ch == 4 ? kiv::PixelLayout::rgba8 : kiv::PixelLayout::rgb8);
  if (!img) return 1;
  std::ifstream in(argv[1], std::ios::binary);
  in.read(reinterpret_cast<char*>(img->pixels.data()),
          static_cast<std::streamsize>(img->pixels.size()));
  if (in.gcount() != static_cast<std::streamsize>(img->pixels.size())) {
    std::fprintf(stderr, "%s is shorter than %u x %u x %u bytes\n", argv[1], w, h, ch);
    return 1;
  }
  std::vector<double> ms;
  kiv::Image out;
  tbb::task_arena one(1);
  for (int i = 0; i < runs; ++i) {
    one.execute([&] {
      const auto t0 = std::chrono::steady_clock::now();
      auto r = kiv::resample(*img, ow, oh, found->first);
      const auto t1 = std::chrono::steady_clock::now();
      if (!r) {
        std::fprintf(stderr, "%s\n", kiv::pipeline_error_message(r.error()).c_str());
        std::exit(1);
      }
      out = std::move(r).value();
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    });
  }
  std::sort(ms.begin(), ms.end());
  std::printf("median_ms %.2f min_ms %.2f\n", ms[ms.size() / 2], ms.front());
  std::ofstream(argv[9], std::ios::binary)
      .write(reinterpret_cast<const char*>(out.pixels.data()),
             static_cast<std::streamsize>(out.pixels.size()));
  return 0;
}
