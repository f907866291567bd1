// Display texts of PipelineError, the OS error text and the quoted-path form of the Io text.
#include "kiv/error.hpp"

#include <cstdio>
#include <system_error>

#include "kiv/utf8.hpp"

namespace kiv {

// Only the Io kind carries a path; every other factory below leaves it empty and puts its whole
// text in message.
PipelineError PipelineError::io(std::string path, std::string message) {
  return {ErrorKind::io, std::move(path), std::move(message)};
}
PipelineError PipelineError::codec(std::string message) {
  return {ErrorKind::image_codec, {}, std::move(message)};
}
PipelineError PipelineError::unsupported_format(std::string text) {
  return {ErrorKind::unsupported_format, {}, std::move(text)};
}
PipelineError PipelineError::invalid_options(std::string text) {
  return {ErrorKind::invalid_options, {}, std::move(text)};
}
PipelineError PipelineError::resize_failed(std::string text) {
  return {ErrorKind::resize_failed, {}, std::move(text)};
}
PipelineError PipelineError::other(std::string text) {
  return {ErrorKind::other, {}, std::move(text)};
}

// A codec error naming the size, e.g. 4000 by 3000 gives "unable to allocate a 4000x3000 image
// buffer".
PipelineError allocation_error(uint32_t width, uint32_t height) {
  return PipelineError::codec("unable to allocate a " + std::to_string(width) + "x" +
                              std::to_string(height) + " image buffer");
}

// Each kind gets a fixed prefix before its message; only the Io text adds the path, in the
// escaped, quoted form of quote_path.
std::string pipeline_error_message(const PipelineError& error) {
  switch (error.kind) {
    case ErrorKind::io:
      return "I/O error at " + quote_path(error.path) + ": " + error.message;
    case ErrorKind::image_codec:
      return "image decode/encode error: " + error.message;
    case ErrorKind::unsupported_format:
      return "unsupported format: " + error.message;
    case ErrorKind::invalid_options:
      return "invalid options: " + error.message;
    case ErrorKind::resize_failed:
      return "resize failed: " + error.message;
    case ErrorKind::other:
      return "other: " + error.message;
  }
  // Reached only for a kind value outside the listed enumerators, which then reads as the other
  // kind.
  return "other: " + error.message;
}

// The system's own text for the number, followed by the number itself, as in "<text> (os error
// 2)".
std::string os_error_text(int error_number) {
  return std::system_category().message(error_number) + " (os error " +
         std::to_string(error_number) + ")";
}

namespace {

// Characters written as \u{...}: controls and the invisible formatting characters.
bool is_non_printing(char32_t c) {
  // Covers the C0 controls, DEL and the C1 controls, the soft hyphen, zero-width and direction
  // marks, the line and paragraph separators, the invisible operators, the byte order mark and the
  // interlinear annotation characters.
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0xad || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2064) || c == 0xfeff ||
         (c >= 0xfff9 && c <= 0xfffb);
}

}  // namespace

// Decodes one code point at a time, so a multi-byte character is escaped or copied whole, never
// split.
std::string quote_path(std::string_view path) {
  std::string out = "\"";
  size_t i = 0;
  while (i < path.size()) {
    auto decoded = kiv::decode_utf8(path, i);
    if (!decoded) {
      // A byte that is not part of valid UTF-8 (possible in a Linux file name).
      char buf[8];
      // Each invalid byte is escaped alone, as two lowercase hex digits: a lone 0xFF byte becomes
      // \xff.
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(path[i]));
      out += buf;
      ++i;
      continue;
    }
    auto [c, len] = *decoded;
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (is_non_printing(c)) {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          // Copies the original bytes of the sequence rather than re-encoding the code point.
          out.append(path.substr(i, len));
        }
    }
    i += len;
  }
  out += '"';
  return out;
}

// Keeps only the codec error's message; the result has the other kind, so its display text starts
// with "other: ".
PipelineError wrap_watermark_load_error(const PipelineError& codec_error) {
  return PipelineError::other("watermark image load failed: " + codec_error.message);
}

}  // namespace kiv
