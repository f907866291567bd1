// Encoding towards a file size, each format the way its row of the format table says: a quality
// search for JPEG, one lossless file for PNG (through the optimiser) and WebP. The file is built in
// memory and written only when it is complete.
#include "compression/target_size.hpp"

#include <algorithm>
#include <optional>

#include "kiv/compression.hpp"
#include "kiv/encode.hpp"
#include "kiv/file_output.hpp"
#include "kiv/formats.hpp"

namespace kiv::compression::detail {

PResult<std::vector<uint8_t>> search_jpeg_quality(uint64_t target, const JpegEncoder& encode,
                                                  std::vector<uint8_t>* tried) {
  constexpr unsigned kMaxEncodes = 8;
  const uint64_t tol = tolerance(target);
  uint8_t lo = 5;
  uint8_t hi = 95;
  unsigned encodes = 0;
  std::optional<std::vector<uint8_t>> best;
  uint64_t best_diff = 0;

  while (true) {
    const auto mid = static_cast<uint8_t>((lo + hi) / 2);
    ++encodes;
    if (tried != nullptr) tried->push_back(mid);
    auto bytes = encode(mid);
    if (!bytes) return std::move(bytes).error();
    const uint64_t size = bytes->size();
    const uint64_t diff = size > target ? size - target : target - size;
    if (diff <= tol) return std::move(*bytes);
    if (!best || diff < best_diff) {
      best = std::move(*bytes);
      best_diff = diff;
    }
    if (size <= target) {
      if (lo == mid) break;
      lo = std::min<uint8_t>(static_cast<uint8_t>(mid + 1), hi);
    } else {
      if (hi == mid) break;
      hi = std::max<uint8_t>(static_cast<uint8_t>(mid - 1), lo);
    }
    if (lo >= hi || encodes == kMaxEncodes) break;
  }
  return std::move(*best);
}

namespace {

// The file nearest the size among the quality search's encodes of the image, converted once here
// rather than in each of up to six encodes.
PResult<std::vector<uint8_t>> nearest_quality(const Image& image, OutputFormat format,
                                              uint32_t target_size_kb) {
  auto rgb = to_rgb8(image);
  if (!rgb) return std::move(rgb).error();
  const Image& source = *rgb;
  return search_jpeg_quality(target_bytes(target_size_kb), [&](uint8_t quality) {
    SaveOptions save;
    save.quality = quality;
    return encode_image(source, format, save);
  });
}

// The format's one lossless file at its default settings, whatever the save options hold, and
// optimised when the way says so; a failed optimisation keeps the plain file.
PResult<std::vector<uint8_t>> one_lossless_file(const Image& image, OutputFormat format,
                                                TargetSizeWay way, const PngOptimizer& optimise) {
  auto plain = encode_image(image, format, SaveOptions{});
  if (!plain || way != TargetSizeWay::optimised) return plain;
  auto optimised = optimise(*plain);
  return optimised ? std::move(optimised) : std::move(plain);
}

}  // namespace

PResult<std::vector<uint8_t>> encode_for_target_size_with(const Image& image, OutputFormat format,
                                                          uint32_t target_size_kb,
                                                          const PngOptimizer& optimise) {
  if (target_size_kb == 0) return PipelineError::invalid_options("target_size_kb must be > 0");
  // keeporiginal has no row: the encoder refuses it with its own text.
  const FormatRow* row = format_row(format);
  const TargetSizeWay way = row != nullptr ? row->target_size : TargetSizeWay::lossless;
  if (way == TargetSizeWay::refused) {
    return PipelineError::invalid_options("target_size_kb is only supported for JPEG/PNG/WebP");
  }
  auto bytes = way == TargetSizeWay::quality_search
                   ? nearest_quality(image, format, target_size_kb)
                   : one_lossless_file(image, format, way, optimise);
  if (!bytes) return bytes;
  if (bytes->size() > UINT32_MAX) {
    return PipelineError::codec("the encoded file is larger than 4 GiB");
  }
  return bytes;
}

PResult<uint32_t> encode_to_target_size_with(const Image& image, const std::string& output_path,
                                             uint32_t target_size_kb, const SaveOptions& save,
                                             const PngOptimizer& optimise) {
  if (auto folder = create_output_folder(output_path); !folder) return std::move(folder).error();
  auto format = resolve_output_format(save, output_path);
  if (!format) return std::move(format).error();
  auto bytes = encode_for_target_size_with(image, *format, target_size_kb, optimise);
  if (!bytes) return std::move(bytes).error();
  if (auto written = write_file_atomically(output_path, *bytes); !written) {
    return std::move(written).error();
  }
  return static_cast<uint32_t>(bytes->size());
}

}  // namespace kiv::compression::detail

namespace kiv {

namespace {

PResult<std::vector<uint8_t>> optimise_or_fail(const std::vector<uint8_t>& png) {
  return optimize_png(png);
}

}  // namespace

PResult<uint32_t> encode_to_target_size(const Image& image, const std::string& output_path,
                                        uint32_t target_size_kb, const SaveOptions& save) {
  return compression::detail::encode_to_target_size_with(image, output_path, target_size_kb, save,
                                                         optimise_or_fail);
}

PResult<std::vector<uint8_t>> encode_for_target_size(const Image& image, OutputFormat format,
                                                     uint32_t target_size_kb) {
  return compression::detail::encode_for_target_size_with(image, format, target_size_kb,
                                                          optimise_or_fail);
}

}  // namespace kiv
