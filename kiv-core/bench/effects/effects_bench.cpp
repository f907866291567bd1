// Times the effects on a 1920 x 1280 RGBA8 image (a typical resized photo), one call per
// iteration. The colour and sharpen passes use the whole pool; the other effects one thread.
#include <benchmark/benchmark.h>

#include <cstring>

#include "kiv/color.hpp"
#include "kiv/effects.hpp"

namespace {

// An opaque 1920 x 1280 image whose channel values wrap modulo 256, so neighbouring pixels differ.
// Each row is reached through row(y).
kiv::Image photo() {
  kiv::Image img = *kiv::Image::create(1920, 1280, kiv::PixelLayout::rgba8);
  for (uint32_t y = 0; y < img.height; ++y) {
    uint8_t* p = img.row(y);
    for (uint32_t x = 0; x < img.width; ++x, p += 4) {
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(x + y * 3);
      p[2] = static_cast<uint8_t>(x ^ y);
      p[3] = 255;
    }
  }
  return img;
}

void BM_ColorPass(benchmark::State& state) {
  const kiv::Image src = photo();
  // The first three fields are set and the fourth is 0. BM_Sharpen sets only the fourth, to 60, so
  // the two benchmarks time different work in the same call.
  kiv::ColorAdjust adjust{20, 30, 40, 0};
  for (auto _ : state) benchmark::DoNotOptimize(kiv::apply_color_adjust(src, adjust).value());
  // Counting one item per pixel makes the report show pixel throughput.
  state.SetItemsProcessed(state.iterations() * src.width * src.height);
}
// Real time is used because the pass runs on pool threads, and the calling thread's CPU time would
// miss most of that work.
BENCHMARK(BM_ColorPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Sharpen(benchmark::State& state) {
  const kiv::Image src = photo();
  kiv::ColorAdjust adjust{0, 0, 0, 60};
  for (auto _ : state) benchmark::DoNotOptimize(kiv::apply_color_adjust(src, adjust).value());
  state.SetItemsProcessed(state.iterations() * src.width * src.height);
}
BENCHMARK(BM_Sharpen)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RoundCorners(benchmark::State& state) {
  kiv::Image img = photo();
  // The same image is changed on every iteration, so later iterations work on corners that are
  // already rounded.
  for (auto _ : state) kiv::apply_round_corners(img, 200);
}
BENCHMARK(BM_RoundCorners)->Unit(benchmark::kMicrosecond);

constexpr const char* kLatinText = "\xC2\xA9 2026 Example Photography";
// "© 서울 2026 사진관 Corvela": Hangul mixed with Latin.
constexpr const char* kMixedText =
    "\xC2\xA9 \xEC\x84\x9C\xEC\x9A\xB8 2026 \xEC\x82\xAC\xEC\xA7\x84\xEA\xB4\x80 Corvela";

// Every watermark benchmark shares these settings and differs only in tiling and text, so anchored
// against tiled and Latin against Hangul compare directly.
kiv::TextWatermark mark(bool tile, const char* text = kLatinText) {
  kiv::TextWatermark t;
  t.text = text;
  t.font_size_pct = 5;
  t.position = kiv::WatermarkPosition::bottom_right;
  t.opacity = 0.6f;
  t.padding = 24;
  t.tile = tile;
  return t;
}

void BM_TextAnchored(benchmark::State& state) {
  kiv::Image img = photo();
  const kiv::TextWatermark t = mark(false);
  // The watermark is drawn repeatedly onto the same image.
  for (auto _ : state) kiv::draw_text_watermark(img, t);
}
BENCHMARK(BM_TextAnchored)->Unit(benchmark::kMillisecond);

void BM_TextTiled(benchmark::State& state) {
  kiv::Image img = photo();
  const kiv::TextWatermark t = mark(true);
  // Passing the ok() result to DoNotOptimize keeps the call's result from being discarded.
  for (auto _ : state) benchmark::DoNotOptimize(kiv::draw_tiled_text_watermark(img, t).ok());
}
BENCHMARK(BM_TextTiled)->Unit(benchmark::kMillisecond);

void BM_TextAnchoredHangul(benchmark::State& state) {
  kiv::Image img = photo();
  const kiv::TextWatermark t = mark(false, kMixedText);
  for (auto _ : state) kiv::draw_text_watermark(img, t);
}
BENCHMARK(BM_TextAnchoredHangul)->Unit(benchmark::kMillisecond);

void BM_TextTiledHangul(benchmark::State& state) {
  kiv::Image img = photo();
  const kiv::TextWatermark t = mark(true, kMixedText);
  for (auto _ : state) benchmark::DoNotOptimize(kiv::draw_tiled_text_watermark(img, t).ok());
}
BENCHMARK(BM_TextTiledHangul)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
