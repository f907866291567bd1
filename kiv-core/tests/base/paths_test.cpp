// The path terms and the display texts of PipelineError.
#include <gtest/gtest.h>

#include "kiv/error.hpp"
#include "kiv/paths.hpp"

namespace kiv {
namespace {

struct PathCase {
  const char* path;
  std::optional<std::string> name, ext, stem, parent;
};

TEST(PathTerms, TableOfNames) {
  const std::optional<std::string> none;
  const PathCase cases[] = {
      {"dir/a.jpg", "a.jpg", "jpg", "a", "dir"},
      {"dir/a.jpg/", "a.jpg", "jpg", "a", "dir"},
      {"a.jpg/.", "a.jpg", "jpg", "a", ""},
      {".png", ".png", none, ".png", ""},
      {"photo.", "photo.", "", "photo", ""},
      {".hidden.png", ".hidden.png", "png", ".hidden", ""},
      {"..", none, none, none, ""},
      {"a/..", none, none, none, "a"},
      {"/", none, none, none, none},
      {"", none, none, none, none},
      {"/a.b.png", "a.b.png", "png", "a.b", "/"},
      {"archive.tar.gz", "archive.tar.gz", "gz", "archive.tar", ""},
      {"back\\slash.png", "back\\slash.png", "png", "back\\slash", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(paths::file_name(c.path), c.name);
    EXPECT_EQ(paths::extension(c.path), c.ext);
    EXPECT_EQ(paths::stem(c.path), c.stem);
    EXPECT_EQ(paths::parent(c.path), c.parent);
  }
}

TEST(PathTerms, Join) {
  EXPECT_EQ(paths::join("out", "a.jpg"), "out/a.jpg");
  EXPECT_EQ(paths::join("out/", "a.jpg"), "out/a.jpg");
  EXPECT_EQ(paths::join("out", "/abs/a.jpg"), "/abs/a.jpg");
  EXPECT_EQ(paths::join("", "a.jpg"), "a.jpg");
}

TEST(ErrorText, SixKinds) {
  EXPECT_EQ(pipeline_error_message(PipelineError::io("C:\\out\\a.jpg", "denied")),
            "I/O error at \"C:\\\\out\\\\a.jpg\": denied");
  EXPECT_EQ(pipeline_error_message(PipelineError::codec("x")), "image decode/encode error: x");
  EXPECT_EQ(pipeline_error_message(PipelineError::unsupported_format("(none)")),
            "unsupported format: (none)");
  EXPECT_EQ(pipeline_error_message(PipelineError::invalid_options("bad")), "invalid options: bad");
  EXPECT_EQ(pipeline_error_message(PipelineError::resize_failed("r")), "resize failed: r");
  EXPECT_EQ(pipeline_error_message(wrap_watermark_load_error(PipelineError::codec("m"))),
            "other: watermark image load failed: m");
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
}

TEST(ErrorText, QuotedPathEscapes) {
  EXPECT_EQ(quote_path("a\"b\tc\r\n"), "\"a\\\"b\\tc\\r\\n\"");
  EXPECT_EQ(quote_path(std::string("a\0b", 3)), "\"a\\0b\"");
  EXPECT_EQ(quote_path("\x01"), "\"\\u{1}\"");
  EXPECT_EQ(quote_path("\xff.jpg"), "\"\\xff.jpg\"");
  EXPECT_EQ(quote_path("사진.jpg"), "\"사진.jpg\"");
}

}  // namespace
}  // namespace kiv
