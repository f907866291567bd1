// process_one: the five stages of one image, each image released once the next one exists,
// under the per-image memory budget.
#include "kiv/pipeline.hpp"

#include <new>
#include <utility>

#include "kiv/compression.hpp"
#include "kiv/decode.hpp"
#include "kiv/effects.hpp"
#include "kiv/encode.hpp"
#include "kiv/resize.hpp"

namespace kiv {

Status process_one(const std::string& input, const std::string& output,
                   const PipelineOptions& options) {
  Image image;
  {
    auto loaded = load_image_oriented(input, options.auto_orient);
    if (!loaded) return std::move(loaded).error();
    const uint32_t width = loaded->width;
    const uint32_t height = loaded->height;
    // The decoded image is within the decoding limit; what the later stages would take is
    // checked before any of them allocates.
    const RunFootprint footprint = estimate_run_footprint(width, height, loaded->layout, options, output);
    if (footprint.bytes > kItemMemoryBudgetBytes) return memory_budget_error(footprint);
    try {
      image = rotate_image(std::move(*loaded), options.rotate);
    } catch (const std::bad_alloc&) {
      return turn_allocation_error(width, height);
    }
  }
  {
    auto resized = resize_image(image, options.resize);
    if (!resized) return std::move(resized).error();
    image = std::move(*resized);  // the stage-2 image is freed here
  }
  if (has_effects(options.effects)) {
    auto drawn = apply_effects(std::move(image), options.effects);
    if (!drawn) return std::move(drawn).error();
    image = std::move(*drawn);
  }
  if (options.save.target_size_kb) {
    auto written = encode_to_target_size(image, output, *options.save.target_size_kb, options.save);
    if (!written) return std::move(written).error();
    return {};
  }
  return save_image(image, output, options.save);
}

}  // namespace kiv
