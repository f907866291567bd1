// One libFuzzer entry point, built once per decoder (KIV_FUZZ_FORMAT names it): decodes the
// input under a small limit (under the program's real one with KIV_FUZZ_REAL_LIMIT), reads its
// header, and for the EXIF target reads the orientation and applies it to a small image. Build
// the library with -fsanitize=fuzzer-no-link (and the sanitizers) so that its code is
// instrumented too.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decode/formats.hpp"
#include "kiv/decode.hpp"
#include "kiv/formats.hpp"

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

// The target's format (KIV_FUZZ_FORMAT): a row's name in the format table, or "exif" for the
// EXIF reader, which has no row.
constexpr std::string_view kFormat = KIV_FUZZ_FORMAT;
constexpr size_t kRow = [] {
  for (size_t i = 0; i < kiv::kFormatTable.size(); ++i) {
    if (kiv::kFormatTable[i].name == kFormat) return i;
  }
  return kiv::kFormatTable.size();
}();
static_assert(kRow < kiv::kFormatTable.size() || kFormat == "exif",
              "a fuzz target names a row of the format table, or exif");

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv::decode::detail;
  if constexpr (kRow < kiv::kFormatTable.size()) {
    const DecoderEntry& decoder = kDecoders[static_cast<size_t>(kiv::kFormatTable[kRow].decoder)];
    run(data, size, decoder.decode, decoder.header);
  } else {
    MemoryReader reader(data, size);
    const auto value = exif_orientation(reader);
    if (value) {
      auto image = kiv::Image::create(3, 2, kiv::PixelLayout::rgb8);
      if (image) (void)kiv::apply_orientation(std::move(*image), static_cast<uint16_t>(*value));
    }
  }
  return 0;
}
