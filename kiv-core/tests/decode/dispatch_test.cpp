// Choosing the decoder by extension, and the errors of opening and choosing.
#include <gtest/gtest.h>

#include <filesystem>

#include "encoders.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

using test::TempDir;

TEST(DecodeDispatch, OpeningAndChoosingFail) {
  TempDir dir;
  const std::string png = test::encode_png(test::gradient(2, 2, PixelLayout::rgb8));
  test::write_bytes(dir.file("noext"), png);
  test::write_bytes(dir.file("a.xyz"), png);
  test::write_bytes(dir.file(".png"), png);
  test::write_bytes(dir.file("a."), png);
  struct Case {
    std::string path;
    const char* text;
  } cases[] = {
      {dir.file("missing.png"), "image decode/encode error: No such file or directory (os error 2)"},
      {dir.file("missing"), "image decode/encode error: No such file or directory (os error 2)"},
      {dir.path() + "/noext/x.png", "image decode/encode error: Not a directory (os error 20)"},
      {dir.path() + "/sub.png", "image decode/encode error: Is a directory (os error 21)"},
      {dir.file("noext"),
       "image decode/encode error: the image format could not be determined: the path has no file "
       "extension"},
      {dir.file(".png"),
       "image decode/encode error: the image format could not be determined: the path has no file "
       "extension"},
      {dir.file("a.xyz"),
       "image decode/encode error: the file extension \".xyz\" does not name an image format that "
       "can be decoded"},
      {dir.file("a."),
       "image decode/encode error: the file extension \".\" does not name an image format that can "
       "be decoded"},
  };
  std::filesystem::create_directory(dir.path() + "/sub.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto img = load_image_oriented(c.path, true);
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(pipeline_error_message(img.error()), c.text);
    EXPECT_EQ(read_image_size(c.path), std::nullopt);
  }
}

TEST(DecodeDispatch, ContentIsNeverSniffed) {
  // PNG bytes under every other extension fail with that format's decoder.
  TempDir dir;
  const std::string png = test::encode_png(test::gradient(2, 2, PixelLayout::rgb8));
  for (const char* name : {"a.jpg", "a.webp", "a.gif", "a.bmp", "a.tif"}) {
    SCOPED_TRACE(name);
    test::write_bytes(dir.file(name), png);
    EXPECT_FALSE(decode_image(dir.file(name)).ok());
    EXPECT_EQ(read_image_size(dir.file(name)), std::nullopt);
  }
  test::write_bytes(dir.file("a.PNG"), png);
  EXPECT_TRUE(decode_image(dir.file("a.PNG")).ok());
  EXPECT_EQ(read_image_size(dir.file("a.PNG")), std::make_pair(2u, 2u));
}

}  // namespace
}  // namespace kiv
