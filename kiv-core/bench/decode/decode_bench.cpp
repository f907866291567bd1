// Decoding a 12 MP JPEG and a 3 MP PNG, turning a 12 MP image a quarter, converting to RGBA8.
#include <benchmark/benchmark.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "kiv/decode.hpp"

namespace {

// A smooth picture with some detail, so the codecs do real work.
std::vector<uint8_t> picture(uint32_t w, uint32_t h, unsigned channels) {
  // Channels are interleaved in row-major order. Red ramps with x, green ramps with y, and blue is
  // an XOR texture in steps of 8 (0..248). With four channels, alpha lies in 192..255.
  std::vector<uint8_t> px(size_t{w} * h * channels);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = px.data() + (size_t{y} * w + x) * channels;
      p[0] = static_cast<uint8_t>(x * 255 / w);
      p[1] = static_cast<uint8_t>(y * 255 / h);
      p[2] = static_cast<uint8_t>(((x ^ y) & 31) * 8);
      if (channels == 4) p[3] = static_cast<uint8_t>(255 - ((x + y) & 63));
    }
  }
  return px;
}

std::string temp_path(const char* name) {
  // The process id in the name keeps runs that happen at the same time from sharing files.
  return std::string("/tmp/kiv-decode-bench-") + std::to_string(getpid()) + "-" + name;
}

const std::string& jpeg_file() {
  // The static is initialised on the first call only, so the JPEG is encoded once per process and
  // every benchmark reuses the same file.
  static const std::string path = [] {
    const uint32_t w = 4000, h = 3000;
    const auto px = picture(w, h, 3);
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates the output buffer itself. It is released with std::free only after
    // jpeg_destroy_compress.
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = w;
    c.image_height = h;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    // Quality 90. TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < h) {
      // Rows are consecutive in px at w * 3 bytes each. next_scanline picks the row libjpeg
      // expects next.
      JSAMPROW row = const_cast<uint8_t*>(px.data()) + size_t{c.next_scanline} * w * 3;
      jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    const std::string p = temp_path("photo.jpg");
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<char*>(out), static_cast<std::streamsize>(size));
    jpeg_destroy_compress(&c);
    std::free(out);
    return p;
  }();
  return path;
}

const std::string& png_file() {
  static const std::string path = [] {
    // 2000 x 1500 RGBA is the 3 MP PNG case.
    const uint32_t w = 2000, h = 1500;
    const auto px = picture(w, h, 4);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = w;
    image.height = h;
    image.format = PNG_FORMAT_RGBA;
    const std::string p = temp_path("image.png");
    // A row stride of 0 lets libpng compute the stride from the width and format. The call's
    // result is not checked.
    png_image_write_to_file(&image, p.c_str(), 0, px.data(), 0, nullptr);
    return p;
  }();
  return path;
}

void BM_DecodeJpeg12MP(benchmark::State& state) {
  const std::string& path = jpeg_file();
  for (auto _ : state) {
    // Each iteration decodes from the path, so reading the file is part of the time.
    auto img = kiv::decode_image(path);
    if (!img) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_DecodeJpeg12MP)->Unit(benchmark::kMillisecond);

void BM_DecodePngRgba3MP(benchmark::State& state) {
  const std::string& path = png_file();
  for (auto _ : state) {
    auto img = kiv::decode_image(path);
    if (!img) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(img);
  }
}
BENCHMARK(BM_DecodePngRgba3MP)->Unit(benchmark::kMillisecond);

void BM_QuarterTurn12MP(benchmark::State& state) {
  // The image is decoded once, outside the timed loop.
  auto img = kiv::decode_image(jpeg_file());
  for (auto _ : state) {
    // Each iteration rotates the result of the one before, so the image alternates between 4000 x
    // 3000 and 3000 x 4000.
    img.value() = kiv::rotate_image(std::move(img.value()), kiv::Rotation::cw90).value();
    benchmark::DoNotOptimize(img.value().pixels.data());
  }
}
BENCHMARK(BM_QuarterTurn12MP)->Unit(benchmark::kMillisecond);

void BM_ToRgba8_12MP(benchmark::State& state) {
  auto img = kiv::decode_image(jpeg_file());
  for (auto _ : state) {
    // Each iteration converts the same unchanged decoded image again.
    auto rgba = kiv::to_rgba8(img.value());
    benchmark::DoNotOptimize(rgba);
  }
}
BENCHMARK(BM_ToRgba8_12MP)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Both paths come from the statics, so a run that skipped a generating benchmark creates that
  // file here only to delete it.
  std::remove(jpeg_file().c_str());
  std::remove(png_file().c_str());
  return 0;
}
