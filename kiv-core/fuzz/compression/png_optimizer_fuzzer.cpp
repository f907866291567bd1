// Any bytes into the PNG optimiser: it must fail cleanly or return a PNG of the same pixels.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "compression/png_chunks.hpp"
#include "compression/png_optimizer.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kiv::compression::detail;
  OptimizerSettings settings;
  // Cheap levels and no threads: the fuzzer is after the parsing and the reductions.
  settings.trial_level = 1;
  settings.final_level = 1;
  settings.parallel = false;
  const std::span<const uint8_t> input(data, size);
  auto output = optimize_png_with(input, settings);
  if (!output) return 0;
  auto before = decode_png_rgba(input, 64u << 20);
  auto after = decode_png_rgba(*output);
  if (before && (!after || !same_pixels(*before, *after))) std::abort();
  return 0;
}
