// Choosing the decoder by extension, and the errors of opening and choosing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "codec_writers.hpp"
#include "kiv/decode.hpp"

namespace kiv {
namespace {

using test::TempDir;

// Every file here holds a valid PNG, so each failure comes from the path, its kind or its
// extension rather than the content. Each failure has the image_codec kind. The dot-file ".png"
// counts as having no extension, while "a." has the extension ".".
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
      {dir.file("missing.png"),
       "image decode/encode error: No such file or directory (os error 2)"},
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
      // The system would read "noext" here, the path up to the NUL byte.
      {dir.file("noext") + std::string("\0.png", 5),
       "image decode/encode error: Invalid argument (os error 22)"},
  };
  // The directory is named like an image, so opening it gives the "Is a directory" error.
  std::filesystem::create_directory(dir.path() + "/sub.png");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto img = load_image_oriented(c.path, true);
    ASSERT_FALSE(img.ok());
    EXPECT_EQ(img.error().kind, ErrorKind::image_codec);
    EXPECT_EQ(pipeline_error_message(img.error()), c.text);
    // The size query reports none of these errors and only returns nullopt.
    EXPECT_EQ(read_image_size(c.path), std::nullopt);
  }
}

TEST(DecodeDispatch, FifoNamedLikeAnImageFailsAtOnce) {
  // Opening a FIFO for reading waits for a writer: a batch worker handed pipe.png would hang.
  TempDir dir;
  const std::string fifo = dir.file("pipe.png");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Both calls run on their own threads so that a blocking open cannot stall the main thread
  // before the timeout check.
  auto loading = std::async(std::launch::async, [&] {
    auto img = load_image_oriented(fifo, true);
    return img.ok() ? std::string("decoded") : pipeline_error_message(img.error());
  });
  auto sizing = std::async(std::launch::async, [&] { return read_image_size(fifo); });
  // Loading gets 30 seconds; the size query, started at the same time, gets one more second.
  if (loading.wait_for(std::chrono::seconds(30)) != std::future_status::ready ||
      sizing.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
    // Release the blocked readers so that the test ends, then report the hang.
    for (int i = 0; i < 2; ++i) {
      // A non-blocking open for writing succeeds only while a reader has the FIFO open. Opening it
      // wakes a reader blocked in its own open, and looping twice covers both tasks.
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    // Both readers must return before FAIL leaves the test.
    loading.wait();
    sizing.wait();
    FAIL() << "opening a FIFO blocked";
  }
  // The decoder must refuse the path by its file type rather than open it and wait.
  EXPECT_EQ(loading.get(),
            "image decode/encode error: the path names a FIFO, socket or device, not a file");
  EXPECT_EQ(sizing.get(), std::nullopt);
}

TEST(DecodeDispatch, ContentIsNeverSniffed) {
  // PNG bytes under every other extension fail with that format's decoder.
  TempDir dir;
  const std::string png = test::encode_png(test::gradient(2, 2, PixelLayout::rgb8));
  // The PNG bytes are rejected by each format's own decoder, and no size is read from them.
  for (const char* name : {"a.jpg", "a.webp", "a.gif", "a.bmp", "a.tif"}) {
    SCOPED_TRACE(name);
    test::write_bytes(dir.file(name), png);
    EXPECT_FALSE(decode_image(dir.file(name)).ok());
    EXPECT_EQ(read_image_size(dir.file(name)), std::nullopt);
  }
  // The upper-case extension still selects the PNG decoder, and the size comes back as 2 x 2.
  test::write_bytes(dir.file("a.PNG"), png);
  EXPECT_TRUE(decode_image(dir.file("a.PNG")).ok());
  EXPECT_EQ(read_image_size(dir.file("a.PNG")), std::make_pair(2u, 2u));
}

TEST(DecodeDispatch, EveryFormatDecodesOnManyThreadsAtOnce) {
  // Each result must equal the one-thread result: no decoder may share state between calls.
  TempDir dir;
  const Image rgba = test::gradient(40, 30, PixelLayout::rgba8);
  const Image rgb = test::gradient(40, 30, PixelLayout::rgb8);
  const std::vector<GifColorType> colors = {{1, 2, 3}, {4, 5, 6}};
  // A 2 x 2 frame at the origin, not interlaced, with no transparent index and no local colours.
  test::GifFrame frame{0, 0, 2, 2, false, -1, {}, {0, 1, 1, 0}};
  test::write_bytes(dir.file("a.jpg"), test::encode_jpeg(rgb, 80));
  test::write_bytes(dir.file("a.png"), test::encode_png(rgba, true));
  test::write_bytes(dir.file("a.webp"), test::encode_webp_lossless(rgba));
  test::write_bytes(dir.file("a.gif"), test::encode_gif(2, 2, colors, {frame}));
  test::TiffSpec spec(40, 30, 3, 8, PHOTOMETRIC_RGB);
  test::write_tiff(dir.file("a.tif"), spec, rgb.pixels.data());
  const std::string png = test::encode_png(rgb);
  for (const char* ext : {"jpg", "png", "webp", "gif", "tif", "bmp"}) {
    // The first 60 bytes of a PNG fail in every decoder, so errors are compared across threads as
    // well.
    test::write_bytes(dir.file(std::string("bad.") + ext), png.substr(0, 60));
  }
  std::vector<std::string> names;
  for (const char* ext : {"jpg", "png", "webp", "gif", "tif"})
    names.push_back(std::string("a.") + ext);
  for (const char* ext : {"jpg", "png", "webp", "gif", "tif", "bmp"})
    names.push_back(std::string("bad.") + ext);

  // An outcome holds either the error message or the size followed by the raw pixel bytes, so one
  // string comparison checks both.
  auto outcome = [&](const std::string& name) {
    auto img = load_image_oriented(dir.file(name), true);
    if (!img) return "error: " + img.error().message;
    return std::to_string(img->width) + "x" + std::to_string(img->height) + ":" +
           std::string(reinterpret_cast<const char*>(img->pixels.data()), img->pixels.size());
  };
  std::vector<std::string> expected;
  // The expected outcomes are taken on this thread before any worker starts.
  for (const auto& name : names) expected.push_back(outcome(name));

  // Each thread writes only its own counter, so the threads need no lock.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (size_t i = 0; i < names.size() * 6; ++i) {
        // Thread t starts 3t names further on, so threads decode different files at the same
        // moment. Each thread decodes every one of the 11 names 6 times.
        const size_t k = (i + static_cast<size_t>(t) * 3) % names.size();
        if (outcome(names[k]) != expected[k]) ++mismatches[static_cast<size_t>(t)];
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
}  // namespace kiv
