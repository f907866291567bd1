// The one-image pipeline and the PNG thumbnails as data URLs.
#pragma once

#include <cstdint>
#include <string>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// Decode and orient, rotate, resize, effects, save: one input file becomes one output file.
Status process_one(const std::string& input, const std::string& output,
                   const PipelineOptions& options);

// "data:image/png;base64,..." of the image reduced to max_edge on its longest side.
PResult<std::string> thumbnail_data_url(const Image& image, uint32_t max_edge);
PResult<std::string> file_thumbnail_data_url(const std::string& path, uint32_t max_edge);

// Standard base64 with padding.
std::string base64_encode(const uint8_t* data, size_t size);

}  // namespace kiv
