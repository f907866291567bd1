// The lossless PNG optimiser's search, with its settings open to tests and the benchmark.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compression/png_color_modes.hpp"
#include "kiv/error.hpp"

namespace kiv::compression::detail {

struct OptimizerSettings {
  // Every colour mode x filter strategy x deflater is compressed at trial_level to rank them
  // (large images on a sample of their rows); the best `finalists` are compressed again at
  // final_level (on the sample first for large images) and the smallest file wins.
  int trial_level = 2;
  int final_level = 10;
  unsigned finalists = 4;
  bool parallel = true;
};

// What the search chose, for the benchmark's log.
struct OptimizerReport {
  ColorMode mode;
  FilterStrategy strategy = FilterStrategy::none;
  unsigned candidates = 0;
  Deflater deflater = Deflater::libdeflate;
  // Every candidate with its size in the trial, smallest first.
  struct Trial {
    size_t mode;
    FilterStrategy strategy;
    Deflater deflater;
    size_t size;
  };
  std::vector<Trial> trials;
  bool kept_input = false;  // the input was already smaller than every candidate
  // Wall time of the steps: decoding and analysis, the three stages, the final check.
  double analyse_ms = 0, stage1_ms = 0, stage2_ms = 0, stage3_ms = 0, verify_ms = 0;
};

// Straight-RGBA facts that decide which colour modes can hold the image without loss.
struct PixelFacts {
  bool opaque = true;        // every alpha at its maximum
  bool grey = true;          // R = G = B everywhere
  bool binary_alpha = true;  // every alpha 0 or maximum
  bool single_key = true;    // all transparent pixels share one colour no opaque pixel has
  bool has_transparent = false;
  std::array<uint16_t, 3> key{};  // that colour, at the pixels' depth
  unsigned grey_depth = 8;        // the lowest of 1, 2, 4, 8 that holds every grey value (8-bit)
  // Distinct RGBA colours with their counts when there are at most 256 (8-bit only).
  std::vector<std::pair<std::array<uint8_t, 4>, uint64_t>> colors;
  bool few_colors = false;
};

// 16-bit pixels whose every sample has two equal bytes, at depth 8; nothing for others.
std::optional<RgbaPixels> reduce_depth_if_lossless(const RgbaPixels& pixels);
PixelFacts analyse_pixels(const RgbaPixels& pixels);
// Which colour types a file may take: an embedded ICC profile is either a grey or a colour
// profile, so with one, grey files stay grey and colour files stay colour.
enum class ColorClass : uint8_t { any, grey_only, color_only };
// The colour modes that hold the image exactly.
std::vector<ColorMode> lossless_modes(const RgbaPixels& pixels, const PixelFacts& facts,
                                      ColorClass color_class);
// Whether `decoded` shows exactly `original` (decoded may hold 8-bit samples for 16-bit ones
// whose two bytes are equal).
bool same_pixels(const RgbaPixels& original, const RgbaPixels& decoded);

PResult<std::vector<uint8_t>> optimize_png_with(std::span<const uint8_t> png,
                                                const OptimizerSettings& settings,
                                                OptimizerReport* report = nullptr);

}  // namespace kiv::compression::detail
