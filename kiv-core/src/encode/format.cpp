// The output format: from the save options, or from the output path's extension.
#include <string>

#include "kiv/encode.hpp"
#include "kiv/formats.hpp"
#include "kiv/paths.hpp"

namespace kiv {

std::optional<OutputFormat> format_from_extension(const std::string& path) {
  auto ext = paths::extension(path);
  if (!ext || ext->empty() || !paths::is_valid_text(*ext)) return std::nullopt;
  const auto match = find_format_extension(*ext);
  if (!match || !match->extension->listed) return std::nullopt;
  return match->row->encoder;
}

PResult<OutputFormat> resolve_output_format(const SaveOptions& save,
                                            const std::string& output_path) {
  if (save.format && *save.format != OutputFormat::keeporiginal) return *save.format;
  if (auto format = format_from_extension(output_path)) return *format;
  auto ext = paths::extension(output_path);
  // An extension that is not valid text counts as none, like everywhere else.
  if (!ext || !paths::is_valid_text(*ext)) return PipelineError::unsupported_format("(none)");
  return PipelineError::unsupported_format(*ext);
}

PngCompression png_compression_for_level(uint8_t level) {
  if (level <= 2) return PngCompression::fast;
  if (level <= 6) return PngCompression::standard;
  return PngCompression::best;
}

}  // namespace kiv
