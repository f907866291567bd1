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
// Creates the output's parent folders first, then resolves the format (only `save.format` is
// read: quality and png_compression play no part). JPEG searches the quality for the size
// nearest the target; PNG is one default-level PNG put through optimize_png (the plain PNG when
// that fails); WebP is the lossless file (each format as its row of kiv/formats.hpp says). Zero
// targets and BMP/GIF/TIFF are InvalidOptions.
// The file is built in memory and written through a temporary file and a rename, so a failed
// call never leaves a partial file nor touches one that stood at the path.
PResult<uint32_t> encode_to_target_size(const Image& image, const std::string& output_path,
                                        uint32_t target_size_kb, const SaveOptions& save);
// encode_to_target_size up to its write, after its folders and the format's resolution
// (resolve_output_format): the file's bytes, for a caller that makes the folders, resolves the
// format once for its whole run and publishes the bytes itself. The zero target, then a format
// its row refuses, are InvalidOptions as above.
PResult<std::vector<uint8_t>> encode_for_target_size(const Image& image, OutputFormat format,
                                                     uint32_t target_size_kb);

// A PNG showing exactly the same pixels (colours under transparent pixels included), no larger
// than the input: the smallest of the lossless colour modes (RGB without an unused alpha, grey,
// a palette of up to 256 colours, lower bit depths, a tRNS key) and row-filter strategies it
// tries, deflated with libdeflate. Colour-space, aspect and EXIF chunks are kept, text and
// other metadata dropped; the output is never interlaced. The result is decoded and compared
// before it is returned. Errors (ImageCodec) for damaged input or any failure: callers keep
// their plain PNG then. Uses the data-parallel pool for its trials; safe to call from several
// threads at once.
PResult<std::vector<uint8_t>> optimize_png(const std::vector<uint8_t>& png);

}  // namespace kiv
