// Display texts of PipelineError: the six kinds, OS error texts and the quoted path of Io errors.
#include <gtest/gtest.h>

#include <cerrno>

#include "kiv/error.hpp"

namespace kiv {
namespace {

// Each case pairs an error with its whole display text: the kind's prefix, then for Io errors the
// path as quote_path writes it (C:\out\a.jpg shows as "C:\\out\\a.jpg", its backslashes doubled),
// then the detail text unchanged.
TEST(ErrorMessage, EachKindHasItsPrefix) {
  struct Case {
    PipelineError error;
    const char* text;
  } cases[] = {
      {PipelineError::io("C:\\out\\a.jpg", "Access is denied. (os error 5)"),
       "I/O error at \"C:\\\\out\\\\a.jpg\": Access is denied. (os error 5)"},
      {PipelineError::io("/out/new", os_error_text(ENOTDIR)),
       "I/O error at \"/out/new\": Not a directory (os error 20)"},
      {PipelineError::codec(os_error_text(ENOENT)),
       "image decode/encode error: No such file or directory (os error 2)"},
      {PipelineError::unsupported_format("(none)"), "unsupported format: (none)"},
      {PipelineError::invalid_options("invalid scale factor 0"),
       "invalid options: invalid scale factor 0"},
      {PipelineError::resize_failed("bad size"), "resize failed: bad size"},
      {PipelineError::other("x"), "other: x"},
      {wrap_watermark_load_error(PipelineError::codec("Not a PNG file")),
       "other: watermark image load failed: Not a PNG file"},
  };
  for (const auto& c : cases) {
    // The expected text labels any failure, since all cases share one loop.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(pipeline_error_message(c.error), c.text);
  }
  // Wrapping changes the kind as well as the text: the codec error comes back as other.
  EXPECT_EQ(wrap_watermark_load_error(PipelineError::codec("m")).kind, ErrorKind::other);
}

TEST(ErrorMessage, QuotedPathEscapes) {
  struct Case {
    // A std::string rather than a C string, so the NUL case, built with an explicit length of 8,
    // keeps its bytes after the NUL.
    std::string path;
    const char* quoted;
  } cases[] = {
      {"plain/사진.jpg", "\"plain/사진.jpg\""},
      {"a\\b", "\"a\\\\b\""},
      {"say \"hi\".png", "\"say \\\"hi\\\".png\""},
      {"tab\tcr\rlf\n", "\"tab\\tcr\\rlf\\n\""},
      {std::string("nul\0.png", 8), "\"nul\\0.png\""},
      {"\x01\x1b\x7f", "\"\\u{1}\\u{1b}\\u{7f}\""},
      {"\xc2\x85 next line", "\"\\u{85} next line\""},
      {"soft\xc2\xadhyphen", "\"soft\\u{ad}hyphen\""},
      {"zero\xe2\x80\x8bwidth", "\"zero\\u{200b}width\""},
      {"\xef\xbb\xbf"
       "bom",
       "\"\\u{feff}bom\""},
      {"caf\xc3\xa9 \xc2\xa0", "\"caf\xc3\xa9 \xc2\xa0\""},
      // Bytes that are not UTF-8 (a Linux name): each one as \xNN.
      {"bad\xff\xfe.jpg", "\"bad\\xff\\xfe.jpg\""},
      {"\xc3(", "\"\\xc3(\""},
      // An encoded surrogate half is not UTF-8 either.
      {"\xed\xa0\x80", "\"\\xed\\xa0\\x80\""},
      {"", "\"\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quoted);
    EXPECT_EQ(quote_path(c.path), c.quoted);
  }
}

// The text is the system's message followed by " (os error N)" with N the errno value; the
// literals expect ENOENT 2, EISDIR 21 and EACCES 13.
TEST(ErrorMessage, OsErrorText) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EISDIR), "Is a directory (os error 21)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace kiv
