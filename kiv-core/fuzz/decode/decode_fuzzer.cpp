// One libFuzzer entry point, built once per decoder (KIV_FUZZ_<FORMAT> picks it): decodes the
// input under a small limit (under the program's real one with KIV_FUZZ_REAL_LIMIT), reads its
// header, and for the EXIF target reads the orientation and applies it to a small image. Build
// the library with -fsanitize=fuzzer-no-link (and the sanitizers) so that its code is
// instrumented too.
#include <cstddef>
#include <cstdint>

#include "decode/formats.hpp"
#include "kiv/decode.hpp"

namespace {

#ifdef KIV_FUZZ_REAL_LIMIT
// The program's own: a file whose decoder allocates far more than its image shows here.
constexpr uint64_t kFuzzLimit = kiv::kDecodeLimitBytes;
#else
// Far below the real limit, so that hostile headers do not slow the fuzzer with huge canvases.
constexpr uint64_t kFuzzLimit = 16ull << 20;
#endif

template <class Decode, class Size>
void run(const uint8_t* data, size_t size, Decode decode, Size header_size) {
  {
    kiv::decode::detail::MemoryReader reader(data, size);
    auto image = decode(reader, kFuzzLimit);
    if (image.ok()) {
      // The buffer must hold exactly the rows the image claims.
      const auto& img = image.value();
      if (img.pixels.size() != img.row_bytes() * img.height) __builtin_trap();
    }
  }
  kiv::decode::detail::MemoryReader reader(data, size);
  (void)header_size(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv::decode::detail;
#if defined(KIV_FUZZ_JPEG)
  run(data, size, decode_jpeg, jpeg_header);
#elif defined(KIV_FUZZ_PNG)
  run(data, size, decode_png, png_header);
#elif defined(KIV_FUZZ_WEBP)
  run(data, size, decode_webp, webp_header);
#elif defined(KIV_FUZZ_GIF)
  run(data, size, decode_gif, gif_size);
#elif defined(KIV_FUZZ_BMP)
  run(data, size, decode_bmp, bmp_size);
#elif defined(KIV_FUZZ_TIFF)
  run(data, size, decode_tiff, tiff_size);
#elif defined(KIV_FUZZ_EXIF)
  MemoryReader reader(data, size);
  const auto value = exif_orientation(reader);
  if (value) {
    auto image = kiv::Image::create(3, 2, kiv::PixelLayout::rgb8);
    if (image) (void)kiv::apply_orientation(std::move(*image), static_cast<uint16_t>(*value));
  }
#endif
  return 0;
}
