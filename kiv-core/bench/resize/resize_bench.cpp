// Resizes a 6000 x 4000 photo-sized image to 1920 x 1280 with each filter, in RGB8 and RGBA8, on
// one thread (the figure that counts when a batch keeps every core busy). Reports megapixels of
// source per second.
#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <cstdint>
#include <random>
#include <string>

#include "json/wire_names.hpp"
#include "kiv/resize.hpp"

namespace {

constexpr uint32_t kSrcW = 6000, kSrcH = 4000, kDstW = 1920, kDstH = 1280;

// Smooth gradients with some noise: the cost does not depend on the content, but the pictures
// stay plausible.
const kiv::Image& source(kiv::PixelLayout layout) {
  static kiv::Image images[2];
  kiv::Image& img = images[layout == kiv::PixelLayout::rgba8 ? 1 : 0];
  if (img.width == 0) {
    img = *kiv::Image::create(kSrcW, kSrcH, layout);
    const unsigned ch = kiv::channel_count(layout);
    std::mt19937 rng(42);
    for (uint32_t y = 0; y < kSrcH; ++y) {
      uint8_t* row = img.row(y);
      for (uint32_t x = 0; x < kSrcW; ++x) {
        const unsigned noise = rng() & 15;
        row[x * ch] = static_cast<uint8_t>((x * 255 / kSrcW + noise) & 255);
        row[x * ch + 1] = static_cast<uint8_t>((y * 255 / kSrcH + noise) & 255);
        row[x * ch + 2] = static_cast<uint8_t>(((x + y) / 40 + noise) & 255);
        if (ch == 4) row[x * ch + 3] = static_cast<uint8_t>(x < kSrcW / 2 ? 255 : 128 + (y & 127));
      }
    }
  }
  return img;
}

void BM_Resize(benchmark::State& state, kiv::PixelLayout layout, kiv::ResizeFilter filter) {
  const kiv::Image& src = source(layout);
  // An arena of one thread: the resampler does not split work inside an arena.
  tbb::task_arena one(1);
  for (auto _ : state) {
    one.execute([&] {
      auto out = kiv::resample(src, kDstW, kDstH, filter);
      if (!out) state.SkipWithError("resample failed");
      benchmark::DoNotOptimize(out);
    });
  }
  state.counters["src_MP/s"] = benchmark::Counter(static_cast<double>(kSrcW) * kSrcH / 1e6,
                                                  benchmark::Counter::kIsIterationInvariantRate);
}

// One benchmark a filter, named by its wire name.
void register_all() {
  for (auto layout : {kiv::PixelLayout::rgb8, kiv::PixelLayout::rgba8}) {
    for (const auto& [filter, filter_name] : kiv::json::detail::Names<kiv::ResizeFilter>::table) {
      const std::string name = std::string("resize_6000x4000_to_1920x1280/") +
                               (layout == kiv::PixelLayout::rgb8 ? "rgb8/" : "rgba8/") +
                               std::string(filter_name);
      benchmark::RegisterBenchmark(name.c_str(), BM_Resize, layout, filter)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
