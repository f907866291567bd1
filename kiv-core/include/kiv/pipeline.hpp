// The one-image pipeline and the PNG thumbnails as data URLs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kiv/error.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// One input file becomes one output file: decode and orient, rotate, resize, effects (only when
// has_effects), then save or encode towards the target size. The first failing stage ends the
// run; nothing is written unless the writing stage itself fails. The input is read completely
// before the output is created, so output may name the input file itself.
Status process_one(const std::string& input, const std::string& output,
                   const PipelineOptions& options);

// "data:image/png;base64,..." of the image reduced with the bilinear filter to max_edge on its
// longest side (never enlarged), as a fast PNG in the image's own layout.
PResult<std::string> thumbnail_data_url(const Image& image, uint32_t max_edge);
// The same for a file, decoded by its extension without applying its EXIF orientation.
PResult<std::string> file_thumbnail_data_url(const std::string& path, uint32_t max_edge);

// Standard base64 (A-Z a-z 0-9 + /) with "=" padding and no line breaks.
std::string base64_encode(const uint8_t* data, size_t size);

}  // namespace kiv
