// PipelineError: the library's one error type, its six kinds and their display texts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kiv/result.hpp"

namespace kiv {

enum class ErrorKind { io, image_codec, unsupported_format, invalid_options, resize_failed, other };

struct PipelineError {
  ErrorKind kind = ErrorKind::other;
  std::string path;     // Io only: the path the failing operation worked on
  std::string message;  // the carried text (for Io, the I/O error's text)

  static PipelineError io(std::string path, std::string message);
  static PipelineError codec(std::string message);
  static PipelineError unsupported_format(std::string text);
  static PipelineError invalid_options(std::string text);
  static PipelineError resize_failed(std::string text);
  static PipelineError other(std::string text);
};

template <class T>
using PResult = Result<T, PipelineError>;
using Status = Result<void, PipelineError>;

// The text a user sees for an error; pure, never fails.
std::string pipeline_error_message(const PipelineError& error);

// The operating system's text for an error number: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The path as the Io text writes it: quoted, backslashes doubled, control characters escaped.
std::string quote_path(std::string_view path);

// The ImageCodec error of an image buffer of width x height that cannot be had:
// "unable to allocate a {width}x{height} image buffer".
PipelineError allocation_error(uint32_t width, uint32_t height);

// "watermark image load failed: {}" around the codec library's message, as an `Other` error.
PipelineError wrap_watermark_load_error(const PipelineError& codec_error);

}  // namespace kiv
