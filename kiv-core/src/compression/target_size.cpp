// Encoding towards a file size: a quality search for JPEG, one lossless file for PNG (through
// the optimiser) and WebP. The file is built in memory and written only when it is complete.
#include "compression/target_size.hpp"

#include <algorithm>
#include <optional>

#include "kiv/compression.hpp"
#include "kiv/encode.hpp"
#include "kiv/file_output.hpp"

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

PResult<std::vector<uint8_t>> encode_for_target_size_with(const Image& image,
                                                          const std::string& output_path,
                                                          uint32_t target_size_kb,
                                                          const SaveOptions& save,
                                                          const PngOptimizer& optimise) {
  auto format = resolve_output_format(save, output_path);
  if (!format) return std::move(format).error();
  if (target_size_kb == 0) return PipelineError::invalid_options("target_size_kb must be > 0");
  if (*format != OutputFormat::jpeg && *format != OutputFormat::png &&
      *format != OutputFormat::webp) {
    return PipelineError::invalid_options("target_size_kb is only supported for JPEG/PNG/WebP");
  }

  std::vector<uint8_t> bytes;
  switch (*format) {
    case OutputFormat::jpeg: {
      // Converted once here rather than in each of up to six encodes.
      auto rgb = to_rgb8(image);
      if (!rgb) return std::move(rgb).error();
      const Image& source = *rgb;
      auto result = search_jpeg_quality(target_bytes(target_size_kb),
                                        [&](uint8_t q) { return encode_jpeg(source, q); });
      if (!result) return std::move(result).error();
      bytes = std::move(*result);
      break;
    }
    case OutputFormat::png: {
      // The default compression whatever png_compression holds; a failed optimisation keeps
      // this plain PNG.
      auto plain = encode_png(image, PngCompression::standard);
      if (!plain) return std::move(plain).error();
      auto optimised = optimise(*plain);
      bytes = optimised ? std::move(*optimised) : std::move(*plain);
      break;
    }
    default: {
      auto webp = encode_webp_lossless(image);
      if (!webp) return std::move(webp).error();
      bytes = std::move(*webp);
      break;
    }
  }
  if (bytes.size() > UINT32_MAX) {
    return PipelineError::codec("the encoded file is larger than 4 GiB");
  }
  return bytes;
}

PResult<uint32_t> encode_to_target_size_with(const Image& image, const std::string& output_path,
                                             uint32_t target_size_kb, const SaveOptions& save,
                                             const PngOptimizer& optimise) {
  if (auto folder = create_output_folder(output_path); !folder) return std::move(folder).error();
  auto bytes = encode_for_target_size_with(image, output_path, target_size_kb, save, optimise);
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

PResult<std::vector<uint8_t>> encode_for_target_size(const Image& image,
                                                     const std::string& output_path,
                                                     uint32_t target_size_kb,
                                                     const SaveOptions& save) {
  return compression::detail::encode_for_target_size_with(image, output_path, target_size_kb, save,
                                                          optimise_or_fail);
}

}  // namespace kiv
