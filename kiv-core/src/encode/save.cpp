// save_image: folder, format, an in-memory encode, then one atomic write.
#include "kiv/encode.hpp"

#include <iterator>

#include "kiv/file_output.hpp"
#include "kiv/formats.hpp"

namespace kiv {

namespace {

// The encoder of each row of the format table, in its order, with the save options it reads.
struct EncoderEntry {
  OutputFormat format;
  PResult<std::vector<uint8_t>> (*encode)(const Image& image, const SaveOptions& save);
};
constexpr EncoderEntry kEncoders[] = {
    {OutputFormat::jpeg,
     [](const Image& image, const SaveOptions& save) {
       return encode_jpeg(image, save.quality.value_or(kDefaultJpegQuality));
     }},
    {OutputFormat::png,
     [](const Image& image, const SaveOptions& save) {
       return encode_png(
           image, png_compression_for_level(save.png_compression.value_or(kDefaultPngLevel)));
     }},
    {OutputFormat::webp,
     [](const Image& image, const SaveOptions&) { return encode_webp_lossless(image); }},
    {OutputFormat::bmp, [](const Image& image, const SaveOptions&) { return encode_bmp(image); }},
    {OutputFormat::gif, [](const Image& image, const SaveOptions&) { return encode_gif(image); }},
    {OutputFormat::tiff, [](const Image& image, const SaveOptions&) { return encode_tiff(image); }},
};
static_assert(base::detail::one_entry_per_row(kEncoders), "one encoder per format, in row order");

}  // namespace

PResult<std::vector<uint8_t>> encode_image(const Image& image, OutputFormat format,
                                           const SaveOptions& save) {
  const auto i = static_cast<size_t>(format);
  if (i < std::size(kEncoders)) return kEncoders[i].encode(image, save);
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
