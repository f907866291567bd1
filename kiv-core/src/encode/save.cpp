// save_image: folder, format, an in-memory encode, then one atomic write.
#include "kiv/encode.hpp"
#include "kiv/file_output.hpp"

namespace kiv {

PResult<std::vector<uint8_t>> encode_image(const Image& image, OutputFormat format,
                                           const SaveOptions& save) {
  switch (format) {
    case OutputFormat::jpeg:
      return encode_jpeg(image, save.quality.value_or(kDefaultJpegQuality));
    case OutputFormat::png:
      return encode_png(image,
                        png_compression_for_level(save.png_compression.value_or(kDefaultPngLevel)));
    case OutputFormat::webp:
      return encode_webp_lossless(image);
    case OutputFormat::bmp:
      return encode_bmp(image);
    case OutputFormat::gif:
      return encode_gif(image);
    case OutputFormat::tiff:
      return encode_tiff(image);
    case OutputFormat::keeporiginal:
      break;
  }
  return PipelineError::codec("no encoder for the format keeporiginal; resolve it first");
}

PResult<std::vector<uint8_t>> encode_for_output(const Image& image, const std::string& output_path,
                                                const SaveOptions& save) {
  auto format = resolve_output_format(save, output_path);
  if (!format) return std::move(format).error();
  return encode_image(image, *format, save);
}

Status save_image(const Image& image, const std::string& output_path, const SaveOptions& save) {
  if (auto folder = create_output_folder(output_path); !folder) return std::move(folder).error();
  // Encoding first means that an image the encoder refuses never touches the output path.
  auto bytes = encode_for_output(image, output_path, save);
  if (!bytes) return std::move(bytes).error();
  return write_file_atomically(output_path, *bytes);
}

}  // namespace kiv
