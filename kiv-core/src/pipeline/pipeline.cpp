// process_one: the five stages of one image, each image released once the next one exists,
// under the per-image memory budget; the middle three shared with the previews.
#include "kiv/pipeline.hpp"

#include <functional>
#include <memory>
#include <new>
#include <utility>

#include "kiv/compression.hpp"
#include "kiv/decode.hpp"
#include "kiv/effects.hpp"
#include "kiv/encode.hpp"
#include "kiv/file_output.hpp"
#include "kiv/resize.hpp"

namespace kiv {

namespace {

// A copy of a shared image, for a stage that works on its own image.
PResult<Image> copy_of(const Image& image) {
  try {
    return Image(image);
  } catch (const std::bad_alloc&) {
    return allocation_error(image.width, image.height);
  }
}

// Rotate, resize, effects on `owned`, or on `shared` when it is set (only read: a rotation
// works on a copy). The image before the resize is released once the resized one exists.
PResult<Image> run_stages(Image owned, std::shared_ptr<const Image> shared,
                          const PipelineOptions& options) {
  if (options.rotate != Rotation::none) {
    if (shared) {
      auto copy = copy_of(*shared);
      if (!copy) return copy;
      owned = std::move(copy).value();
      shared.reset();
    }
    auto turned = rotate_image(std::move(owned), options.rotate);
    if (!turned) return turned;
    owned = std::move(turned).value();
  }
  auto resized = resize_image(shared ? *shared : owned, options.resize);
  if (!resized) return resized;
  owned = Image();  // the stage-2 image is freed here
  shared.reset();
  if (!has_effects(options.effects)) return resized;
  return apply_effects(std::move(resized).value(), options.effects);
}

}  // namespace

PResult<Image> transform_image(Image image, const PipelineOptions& options) {
  return run_stages(std::move(image), nullptr, options);
}

PResult<Image> transform_image(std::shared_ptr<const Image> image, const PipelineOptions& options) {
  return run_stages(Image(), std::move(image), options);
}

PResult<std::vector<uint8_t>> render_one(const std::string& input, const std::string& output,
                                         const PipelineOptions& options, uint64_t memory_budget) {
  // The format is resolved once for the run: the estimate reads it, and a format that cannot be
  // resolved fails the run where the encoding would start.
  return render_one(InputFile{AT_FDCWD, input}, output, resolve_output_format(options.save, output),
                    options, memory_budget, create_output_folder);
}

PResult<std::vector<uint8_t>> render_one(
    const InputFile& input, const std::string& output, const PResult<OutputFormat>& format,
    const PipelineOptions& options, uint64_t memory_budget,
    const std::function<Status(const std::string&)>& make_folder) {
  PResult<Image> image = [&]() -> PResult<Image> {
    auto loaded = load_image_oriented(input, options.auto_orient);
    if (!loaded) return loaded;
    // The decoded image is within the decoding limit; what the later stages would take is
    // checked before any of them allocates.
    const RunFootprint footprint = estimate_run_footprint(
        loaded->width, loaded->height, loaded->layout, options, format, memory_budget);
    if (footprint.bytes > memory_budget) return memory_budget_error(footprint, memory_budget);
    return transform_image(std::move(loaded).value(), options);
  }();
  if (!image) return std::move(image).error();
  if (auto folder = make_folder(output); !folder) return std::move(folder).error();
  if (!format) return format.error();
  if (options.save.target_size_kb) {
    return encode_for_target_size(*image, *format, *options.save.target_size_kb);
  }
  return encode_image(*image, *format, options.save);
}

Status process_one(const std::string& input, const std::string& output,
                   const PipelineOptions& options) {
  return process_one(input, output, options, item_memory_budget());
}

Status process_one(const std::string& input, const std::string& output,
                   const PipelineOptions& options, uint64_t memory_budget) {
  auto bytes = render_one(input, output, options, memory_budget);
  if (!bytes) return std::move(bytes).error();
  return write_file_atomically(output, *bytes);
}

}  // namespace kiv
