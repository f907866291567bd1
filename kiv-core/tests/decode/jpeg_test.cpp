// JPEG decoding: layouts, CMYK, damaged files, the decode limit and header sizes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "codec_writers.hpp"
#include "decode/formats.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

using test::TempDir;

int max_difference(const Image& a, const Image& b) {
  int worst = 0;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    worst = std::max(worst, std::abs(int{a.pixels.data()[i]} - int{b.pixels.data()[i]}));
  }
  return worst;
}

TEST(JpegDecode, ColorAndGreyKeepTheirLayouts) {
  TempDir dir;
  const Image rgb = test::block_image(3, 2);
  const Image grey = test::gradient(24, 16, PixelLayout::l8);
  test::write_bytes(dir.file("rgb.jpg"), test::encode_jpeg(rgb));
  test::write_bytes(dir.file("grey.jpg"), test::encode_jpeg(grey));

  auto a = decode_image(dir.file("rgb.jpg"));
  ASSERT_TRUE(a.ok()) << pipeline_error_message(a.error());
  EXPECT_EQ(a->layout, PixelLayout::rgb8);
  EXPECT_EQ(a->width, 24u);
  EXPECT_EQ(a->height, 16u);
  EXPECT_LE(max_difference(*a, rgb), 3);

  auto g = decode_image(dir.file("grey.jpg"));
  ASSERT_TRUE(g.ok()) << pipeline_error_message(g.error());
  EXPECT_EQ(g->layout, PixelLayout::l8);
  EXPECT_LE(max_difference(*g, grey), 3);
}

TEST(JpegDecode, AdobeCmykBecomesRgb) {
  // Adobe writers store CMYK inverted: 255 means no ink. Cyan ink only gives (0, 255, 255).
  std::vector<uint8_t> cmyk(16 * 8 * 4);
  for (size_t i = 0; i < cmyk.size(); i += 4) {
    cmyk[i] = 0;        // full cyan
    cmyk[i + 1] = 255;  // no magenta
    cmyk[i + 2] = 255;  // no yellow
    cmyk[i + 3] = 255;  // no black
  }
  const std::string bytes = test::encode_jpeg(cmyk.data(), 16, 8, 4, 100, true);
  ASSERT_NE(bytes.find("Adobe"), std::string::npos);
  TempDir dir;
  test::write_bytes(dir.file("cmyk.jpg"), bytes);
  auto img = decode_image(dir.file("cmyk.jpg"));
  ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
  EXPECT_EQ(img->layout, PixelLayout::rgb8);
  const uint8_t* p = img->row(3) + 5 * 3;
  EXPECT_LE(p[0], 2);
  EXPECT_GE(p[1], 253);
  EXPECT_GE(p[2], 253);
}

TEST(JpegDecode, ExtensionCaseIsIgnored) {
  TempDir dir;
  const std::string bytes = test::encode_jpeg(test::block_image(1, 1));
  for (const char* name : {"photo.JPG", "photo.Jpeg", "photo.jpe", "photo.jfif"}) {
    SCOPED_TRACE(name);
    test::write_bytes(dir.file(name), bytes);
    auto img = decode_image(dir.file(name));
    ASSERT_TRUE(img.ok()) << pipeline_error_message(img.error());
    EXPECT_EQ(img->width, 8u);
  }
}

TEST(JpegDecode, DamagedFilesFailWithTheLibraryText) {
  TempDir dir;
  const std::string good = test::encode_jpeg(test::block_image(2, 2));
  struct Case {
    const char* name;
    std::string bytes;
    const char* text;
  } cases[] = {
      {"empty.jpg", "", "image decode/encode error: the JPEG file is empty"},
      {"png.jpg", "\x89PNG\r\n\x1a\n",
       "image decode/encode error: Not a JPEG file: starts with 0x89 0x50"},
      // Cut inside the tables: what libjpeg then trips over is the end marker made up for it.
      {"cut.jpg", good.substr(0, 40), "image decode/encode error: the JPEG file ends early"},
      {"one byte.jpg", "\xff", "image decode/encode error: the JPEG file ends early"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::write_bytes(dir.file(c.name), c.bytes);
    auto img = decode_image(dir.file(c.name));
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(pipeline_error_message(img.error()), c.text);
  }
}

TEST(JpegDecode, TruncatedFilesFailButAMissingEndMarkerAlone) {
  // libjpeg would fill the rows after the cut with grey (one scan) or leave the image blurred
  // (progressive). A file that lacks only its end marker has every pixel and decodes as whole.
  const Image src = test::gradient(64, 64, PixelLayout::rgb8);
  for (const bool progressive : {false, true}) {
    SCOPED_TRACE(progressive ? "progressive" : "baseline");
    const std::string good = test::encode_jpeg(src, 90, progressive);
    decode::detail::MemoryReader whole_reader(good.data(), good.size());
    auto whole = decode::detail::decode_jpeg(whole_reader, kDecodeLimitBytes);
    ASSERT_TRUE(whole.ok()) << pipeline_error_message(whole.error());

    const std::string no_end = good.substr(0, good.size() - 2);
    decode::detail::MemoryReader no_end_reader(no_end.data(), no_end.size());
    auto decoded = decode::detail::decode_jpeg(no_end_reader, kDecodeLimitBytes);
    ASSERT_TRUE(decoded.ok()) << pipeline_error_message(decoded.error());
    EXPECT_EQ(max_difference(*decoded, *whole), 0);

    for (const int percent : {10, 60, 98}) {
      SCOPED_TRACE(percent);
      const std::string cut = good.substr(0, good.size() * percent / 100);
      decode::detail::MemoryReader reader(cut.data(), cut.size());
      auto img = decode::detail::decode_jpeg(reader, kDecodeLimitBytes);
      ASSERT_FALSE(img.ok());
      EXPECT_EQ(pipeline_error_message(img.error()),
                "image decode/encode error: the JPEG file ends early");
    }
  }
}

// Counts the bytes a decoder takes from the reader it wraps.
class CountingReader final : public decode::detail::Reader {
 public:
  explicit CountingReader(decode::detail::Reader& inner) : inner_(inner) {}
  size_t read(void* out, size_t size) override {
    const size_t n = inner_.read(out, size);
    bytes_ += n;
    return n;
  }
  bool seek(uint64_t position) override { return inner_.seek(position); }
  uint64_t tell() const override { return inner_.tell(); }
  std::optional<uint64_t> size() override { return inner_.size(); }
  int error_number() const override { return inner_.error_number(); }
  uint64_t bytes() const { return bytes_; }

 private:
  decode::detail::Reader& inner_;
  uint64_t bytes_ = 0;
};

TEST(JpegDecode, DataWithoutAMarkerIsRefusedAfterABoundedRun) {
  // Files of 50 GB, all but their first bytes a hole that reads as zeros. libjpeg passes over
  // anything that is not a marker looking for the next one, and read the whole file so, in the
  // header as in the decode. Padding of 0xFF before a marker is allowed by the standard and was
  // passed over without being counted.
  const std::string text =
      "image decode/encode error: the JPEG file is damaged: more than 16 MiB of data without a "
      "marker";
  constexpr uint64_t kMostBytesRead = (uint64_t{16} << 20) + (uint64_t{1} << 20);
  const std::string image = test::encode_jpeg(test::block_image(2, 2));
  const struct {
    const char* name;
    std::string start;
    size_t before_run;  // bytes before the run without a marker
    bool header_reads;  // the header is complete before the run begins
  } cases[] = {
      {"only a start marker", "\xff\xd8", 2, false},
      {"padding of 0xFF after the start marker",
       "\xff\xd8" + std::string((size_t{17} << 20), '\xff'), 2, false},
      {"a whole image, then zeros in place of its end marker", image.substr(0, image.size() - 2),
       image.size() - 2, true},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.file("huge.jpg");
    test::write_bytes(path, c.start);
    ASSERT_EQ(::truncate(path.c_str(), off_t{50'000'000'000}), 0);
    {
      decode::detail::FileReader file;
      ASSERT_TRUE(file.open(path));
      CountingReader reader(file);
      auto img = decode::detail::decode_jpeg(reader, kDecodeLimitBytes);
      ASSERT_FALSE(img.ok());
      EXPECT_EQ(pipeline_error_message(img.error()), text);
      EXPECT_LE(reader.bytes(), c.before_run + kMostBytesRead);
    }
    {
      decode::detail::FileReader file;
      ASSERT_TRUE(file.open(path));
      CountingReader reader(file);
      EXPECT_EQ(decode::detail::jpeg_header(reader).has_value(), c.header_reads);
      EXPECT_LE(reader.bytes(), c.before_run + kMostBytesRead);
    }
  }
}

TEST(JpegDecode, LibjpegsOwnBuffersCountAgainstTheLimit) {
  // A progressive file is read whole into coefficient arrays first, which the decoder counts
  // beside the image; libjpeg's own tables and row buffers come on top of them. At a limit of
  // exactly the image and the arrays, libjpeg was allowed twice the limit and more, and the file
  // decoded past it.
  const Image src = test::gradient(64, 48, PixelLayout::rgb8);
  const std::string bytes = test::encode_jpeg(src, 90, true);
  decode::detail::MemoryReader header_reader(bytes.data(), bytes.size());
  const auto header = decode::detail::jpeg_header(header_reader);
  ASSERT_TRUE(header.has_value());
  ASSERT_GT(header->codec_bytes, 0u);
  const uint64_t figured = uint64_t{64} * 48 * 3 + header->codec_bytes;
  {
    decode::detail::MemoryReader reader(bytes.data(), bytes.size());
    auto img = decode::detail::decode_jpeg(reader, figured);
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(img.error().message,
              "image of 64 x 48 pixels needs more than the decoding limit of " +
                  std::to_string(figured) + " bytes with the JPEG decoder's own buffers");
  }
  {
    decode::detail::MemoryReader reader(bytes.data(), bytes.size());
    auto img = decode::detail::decode_jpeg(reader, figured + (uint64_t{1} << 20));
    EXPECT_TRUE(img.ok()) << pipeline_error_message(img.error());
  }
}

TEST(JpegDecode, SizeFromHeader) {
  TempDir dir;
  test::write_bytes(dir.file("a.jpeg"), test::encode_jpeg(test::block_image(5, 3)));
  test::write_bytes(dir.file("bad.jpg"), "not a jpeg at all");
  EXPECT_EQ(read_image_size(dir.file("a.jpeg")), std::make_pair(40u, 24u));
  EXPECT_EQ(read_image_size(dir.file("bad.jpg")), std::nullopt);
}

}  // namespace
}  // namespace kiv
