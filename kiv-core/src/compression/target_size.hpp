// Target-size encoding's parts, open to the tests: the byte target and tolerance, the JPEG
// quality search over any encoder, and the whole call with the PNG optimiser passed in.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv::compression::detail {

// kb KiB in bytes, in 64 bits so every u32 fits.
constexpr uint64_t target_bytes(uint32_t kb) { return uint64_t{kb} * 1024; }
// 5 % of the target, at least 1 KiB.
constexpr uint64_t tolerance(uint64_t target) { return target / 20 > 1024 ? target / 20 : 1024; }

using JpegEncoder = std::function<PResult<std::vector<uint8_t>>(uint8_t quality)>;

// Bisects the quality between 5 and 95 towards the target size: at most 8 encodes (6 in
// practice), ending early at the first result within the tolerance; otherwise the result
// closest to the target (the earlier one on a tie), even when it is above the target. The
// qualities tried are appended to `tried` when given. An encoder failure ends the search.
PResult<std::vector<uint8_t>> search_jpeg_quality(uint64_t target, const JpegEncoder& encode,
                                                  std::vector<uint8_t>* tried = nullptr);

using PngOptimizer = std::function<PResult<std::vector<uint8_t>>(const std::vector<uint8_t>&)>;

// encode_for_target_size of a resolved format with the PNG optimiser given (the public call
// passes optimize_png).
PResult<std::vector<uint8_t>> encode_for_target_size_with(const Image& image, OutputFormat format,
                                                          uint32_t target_size_kb,
                                                          const PngOptimizer& optimise);
// encode_to_target_size with the PNG optimiser given (the public call passes optimize_png).
PResult<uint32_t> encode_to_target_size_with(const Image& image, const std::string& output_path,
                                             uint32_t target_size_kb, const SaveOptions& save,
                                             const PngOptimizer& optimise);

}  // namespace kiv::compression::detail
