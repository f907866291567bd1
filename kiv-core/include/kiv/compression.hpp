// Target-size encoding and the lossless PNG optimiser.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// Encodes towards target_size_kb KiB and writes the file; the number of bytes written.
PResult<uint32_t> encode_to_target_size(const Image& image, const std::string& output_path,
                                        uint32_t target_size_kb, const SaveOptions& save);

// A smaller PNG showing the same pixels, or an error (callers keep the plain PNG then).
PResult<std::vector<uint8_t>> optimize_png(const std::vector<uint8_t>& png);

}  // namespace kiv
