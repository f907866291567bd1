// Decoding by extension, the EXIF step and header-only sizes.
#include "kiv/decode.hpp"

#include <array>
#include <new>

#include "decode/formats.hpp"
#include "decode/reader.hpp"
#include "kiv/file_input.hpp"
#include "kiv/formats.hpp"
#include "kiv/paths.hpp"
#include "kiv/utf8.hpp"

namespace kiv {
namespace decode::detail {

namespace {

// The path's extension in lower case (the path terms of the library), or nothing.
std::optional<std::string> path_extension(std::string_view path) {
  // When the path has no extension the empty result passes straight through; otherwise lowering
  // the extension lets ".JPG" and ".jpg" find the same format row.
  auto ext = paths::extension(path);
  if (ext) {
    *ext = kiv::ascii_lower(*ext);
  }
  return ext;
}

}  // namespace

// The format table is searched with the lowered extension, and the matching row's decoder is
// returned. A path without an extension, or with an extension no row lists, gives nothing, and
// callers treat that as "cannot decode".
std::optional<Format> format_from_path(std::string_view path) {
  const auto ext = path_extension(path);
  if (!ext) return std::nullopt;
  const auto match = find_format_extension(*ext);
  if (!match) return std::nullopt;
  return match->row->decoder;
}

// When image_byte_size overflows and gives nothing, the message says "more than 2^64 bytes"
// instead of a count.
PipelineError limit_error(uint32_t width, uint32_t height, PixelLayout layout, uint64_t limit) {
  const auto bytes = image_byte_size(width, height, layout);
  std::string need = bytes ? std::to_string(*bytes) + " bytes" : "more than 2^64 bytes";
  return PipelineError::codec("image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels needs " + need + ", more than the decoding limit of " +
                              std::to_string(limit) + " bytes");
}

// This gives an error only when the pixel buffer fits the limit but the buffer plus the codec's
// own working bytes does not. A buffer already over the limit gives nothing here, because
// limit_error reports that case. For example, with a limit of 100 and an image of 60 bytes, 40
// codec bytes pass (40 <= 100 - 60) and 41 fail with "needs 101 bytes".
std::optional<PipelineError> codec_limit_error(uint32_t width, uint32_t height, PixelLayout layout,
                                               uint64_t codec_bytes, const char* what,
                                               uint64_t limit) {
  const auto bytes = image_byte_size(width, height, layout);
  // The test is written as codec_bytes <= limit - bytes, which cannot wrap because bytes <= limit
  // was checked first.
  if (!bytes || *bytes > limit || codec_bytes <= limit - *bytes) return std::nullopt;
  // The sum is printed only when adding cannot overflow 64 bits.
  const std::string need = codec_bytes <= UINT64_MAX - *bytes
                               ? std::to_string(*bytes + codec_bytes) + " bytes"
                               : "more than 2^64 bytes";
  return PipelineError::codec("image of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels needs " + need + " with " + what +
                              ", more than the decoding limit of " + std::to_string(limit) +
                              " bytes");
}

// The limit is checked before any memory is taken. Decoders that may leave pixels unwritten, such
// as RLE BMP, ask for a zeroed image.
PResult<Image> allocate_image(uint32_t width, uint32_t height, PixelLayout layout, uint64_t limit,
                              bool zeroed) {
  const auto bytes = image_byte_size(width, height, layout);
  if (!bytes || *bytes > limit) return limit_error(width, height, layout, limit);
  auto image = zeroed ? Image::create_zeroed(width, height, layout, limit)
                      : Image::create(width, height, layout, limit);
  if (!image) {
    return PipelineError::codec("out of memory: cannot allocate " + std::to_string(*bytes) +
                                " bytes for a " + std::to_string(width) + " x " +
                                std::to_string(height) + " image");
  }
  return std::move(*image);
}

// The reader's operating-system error takes precedence over the decoder's message, so a failed
// read is not reported as a malformed file.
PipelineError read_failure(const Reader& reader, std::string message) {
  if (reader.error_number() != 0) return PipelineError::codec(os_error_text(reader.error_number()));
  return PipelineError::codec(std::move(message));
}

// The format value indexes kDecoders directly; a value outside the table becomes an error instead
// of a read past its end.
PResult<Image> decode_format(Format format, Reader& reader, uint64_t limit) {
  const auto i = static_cast<size_t>(format);
  if (i >= std::size(kDecoders)) return PipelineError::codec("unknown image format");
  return kDecoders[i].decode(reader, limit);
}

std::optional<HeaderInfo> format_header(Format format, Reader& reader) {
  const auto i = static_cast<size_t>(format);
  if (i >= std::size(kDecoders)) return std::nullopt;
  return kDecoders[i].header(reader);
}

}  // namespace decode::detail

namespace {

// The error of a file the reader could not open.
PipelineError open_failure(const decode::detail::FileReader& reader) {
  if (reader.not_a_file()) return PipelineError::codec(std::string(kNotAFileText));
  return PipelineError::codec(os_error_text(reader.open_error()));
}

// Decodes the open file by the extension of `name`.
PResult<Image> decode_opened(decode::detail::FileReader& reader, const std::string& name) {
  // When no format matches, the error tells a path with no extension apart from an extension that
  // names nothing decodable.
  const auto format = decode::detail::format_from_path(name);
  if (!format) {
    const auto ext = decode::detail::path_extension(name);
    if (!ext) {
      return PipelineError::codec(
          "the image format could not be determined: the path has no file extension");
    }
    return PipelineError::codec("the file extension \"." + *ext +
                                "\" does not name an image format that can be decoded");
  }
  // Every decode through this path is bounded by kDecodeLimitBytes.
  return decode::detail::decode_format(*format, reader, kDecodeLimitBytes);
}

std::optional<uint16_t> orientation_of(decode::detail::Reader& reader) {
  const auto value = decode::detail::exif_orientation(reader);
  // Orientation values outside 1 to 8 are treated as if no orientation were present.
  if (!value || *value < 1 || *value > 8) return std::nullopt;
  return static_cast<uint16_t>(*value);
}

}  // namespace

PResult<Image> decode_image(const InputFile& file) {
  decode::detail::FileReader reader;
  if (!reader.open(file)) return open_failure(reader);
  return decode_opened(reader, file.name);
}

PResult<Image> decode_image(const std::string& path) {
  // AT_FDCWD resolves the path against the current working directory.
  return decode_image(InputFile{AT_FDCWD, path});
}

std::optional<uint16_t> read_exif_orientation(const std::string& path) {
  decode::detail::FileReader reader;
  if (!reader.open(path)) return std::nullopt;
  return orientation_of(reader);
}

PResult<Image> load_image_oriented(const InputFile& file, bool auto_orient) {
  // One opening of the file for its pixels and its orientation: both come from the same file,
  // whatever is renamed meanwhile.
  decode::detail::FileReader reader;
  if (!reader.open(file)) return open_failure(reader);
  auto decoded = decode_opened(reader, file.name);
  if (!decoded || !auto_orient) return decoded;
  // An unreadable orientation leaves the image as decoded.
  const auto orientation = reader.seek(0) ? orientation_of(reader) : std::nullopt;
  if (!orientation) return decoded;
  return apply_orientation(std::move(decoded).value(), *orientation);
}

PResult<Image> load_image_oriented(const std::string& path, bool auto_orient) {
  return load_image_oriented(InputFile{AT_FDCWD, path}, auto_orient);
}

std::optional<ImageHeader> read_image_header(const std::string& path) {
  // The format comes from the extension alone. A file whose contents do not match its extension
  // makes that format's header reader fail, and then nothing is returned. No pixels are decoded
  // here.
  const auto format = decode::detail::format_from_path(path);
  if (!format) return std::nullopt;
  decode::detail::FileReader reader;
  if (!reader.open(path)) return std::nullopt;
  const auto header = decode::detail::format_header(*format, reader);
  if (!header) return std::nullopt;
  return ImageHeader{header->size.first, header->size.second, header->codec_bytes};
}

std::optional<std::pair<uint32_t, uint32_t>> read_image_size(const std::string& path) {
  const auto header = read_image_header(path);
  if (!header) return std::nullopt;
  return std::make_pair(header->width, header->height);
}

}  // namespace kiv
