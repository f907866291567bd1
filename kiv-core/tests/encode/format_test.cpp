// The output format from the options and from the output path's extension.
#include <gtest/gtest.h>

#include "kiv/encode.hpp"

namespace kiv {
namespace {

TEST(FormatFromExtension, RecognisesTheTableCaseInsensitively) {
  struct Case {
    const char* path;
    std::optional<OutputFormat> expected;
  };
  // Only the text after the last dot of the last path component counts. A name that is only a
  // leading dot has no extension, and bytes outside ASCII never match.
  const Case cases[] = {
      {"photo.JPG", OutputFormat::jpeg},
      {"photo.jpeg", OutputFormat::jpeg},
      {"a/b/photo.Png", OutputFormat::png},
      {"x.webp", OutputFormat::webp},
      {"x.BMP", OutputFormat::bmp},
      {"x.gif", OutputFormat::gif},
      {"photo.Tif", OutputFormat::tiff},
      {"photo.TIFF", OutputFormat::tiff},
      {".hidden.png", OutputFormat::png},
      {"dir.jpg/photo.gif", OutputFormat::gif},
      {"photo.jpe", std::nullopt},
      {"photo.jfif", std::nullopt},
      {"photo.heic", std::nullopt},
      {"photo", std::nullopt},
      {".png", std::nullopt},
      {"photo.", std::nullopt},
      {"..", std::nullopt},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"photo.pn\xC3", std::nullopt},
      {"photo.jpg.txt", std::nullopt},
      {"photo.\xC4\xB0PG", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(format_from_extension(c.path), c.expected) << c.path;
  }
}

TEST(ResolveOutputFormat, AnExplicitFormatWinsOverTheExtension) {
  SaveOptions save;
  save.format = OutputFormat::png;
  // An explicit format is used even when the path has no extension at all.
  EXPECT_EQ(*resolve_output_format(save, "a.jpg"), OutputFormat::png);
  EXPECT_EQ(*resolve_output_format(save, "no-extension"), OutputFormat::png);
  // keeporiginal gives no format of its own, so the extension decides.
  save.format = OutputFormat::keeporiginal;
  EXPECT_EQ(*resolve_output_format(save, "a.GIF"), OutputFormat::gif);
  EXPECT_EQ(*resolve_output_format(SaveOptions{}, "out/a.tiff"), OutputFormat::tiff);
}

TEST(ResolveOutputFormat, UnknownExtensionsAreNamedAsWritten) {
  struct Case {
    const char* path;
    const char* text;
  };
  // The message keeps the extension's case. A missing extension, a leading-dot-only name, a
  // trailing slash or a non-ASCII byte reads (none), while a trailing dot gives an empty name.
  const Case cases[] = {
      {"photo.jpe", "unsupported format: jpe"},
      {"photo.JPE", "unsupported format: JPE"},
      {"photo", "unsupported format: (none)"},
      {".png", "unsupported format: (none)"},
      {"photo.", "unsupported format: "},
      {"dir/", "unsupported format: (none)"},
      {"photo.x\xFF", "unsupported format: (none)"},
  };
  for (const Case& c : cases) {
    auto r = resolve_output_format(SaveOptions{}, c.path);
    ASSERT_FALSE(r.ok()) << c.path;
    // Every failure here has the unsupported_format kind, whatever its message.
    EXPECT_EQ(r.error().kind, ErrorKind::unsupported_format);
    EXPECT_EQ(pipeline_error_message(r.error()), c.text) << c.path;
  }
}

}  // namespace
}  // namespace kiv
