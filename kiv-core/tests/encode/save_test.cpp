// save_image and the atomic write: folders, format choice, options, and above all that a
// failed encode or write never damages a file that stood at the output path.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include <filesystem>

#include "codec_readers.hpp"
#include "fixtures.hpp"
#include "kiv/encode.hpp"
#include "kiv/file_output.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes file_bytes(const std::string& path) { return test::to_bytes(test::read_bytes(path)); }

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

SaveOptions with_format(OutputFormat f) {
  SaveOptions s;
  s.format = f;
  return s;
}

TEST(SaveImage, TakesTheFormatFromTheExtensionOrTheOptions) {
  test::TempDir dir;
  const Image image = test::gradient(12, 10, PixelLayout::rgb8);
  ASSERT_TRUE(save_image(image, dir.file("photo.JPG"), SaveOptions{}).ok());
  EXPECT_EQ(file_bytes(dir.file("photo.JPG"))[0], 0xFF);
  EXPECT_EQ(file_bytes(dir.file("photo.JPG"))[1], 0xD8);

  ASSERT_TRUE(save_image(image, dir.file("a.jpg"), with_format(OutputFormat::png)).ok());
  const Bytes png = file_bytes(dir.file("a.jpg"));
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_EQ(encode_png(image, PngCompression::standard).value(), png);
}

TEST(SaveImage, CreatesMissingFolders) {
  test::TempDir dir;
  const std::string out = dir.file("one/two/photo.png");
  ASSERT_TRUE(save_image(test::solid_rgb(2, 2, {1, 2, 3}), out, SaveOptions{}).ok());
  EXPECT_TRUE(fs::is_regular_file(out));
}

TEST(SaveImage, UnknownFormatFailsAfterTheFolderButBeforeAnyFile) {
  test::TempDir dir;
  auto r = save_image(test::solid_rgb(2, 2, {1, 2, 3}), dir.file("new/photo.jpe"), SaveOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()), "unsupported format: jpe");
  EXPECT_TRUE(fs::is_directory(dir.file("new")));
  EXPECT_TRUE(names_in(dir.file("new")).empty());
}

TEST(SaveImage, QualityAndLevelOptionsSelectTheEncoderSettings) {
  test::TempDir dir;
  Image image = test::gradient(90, 70, PixelLayout::rgb8);
  auto save_as = [&](const std::string& name, std::optional<uint8_t> quality,
                     std::optional<uint8_t> level) {
    SaveOptions s;
    s.quality = quality;
    s.png_compression = level;
    EXPECT_TRUE(save_image(image, dir.file(name), s).ok());
    return file_bytes(dir.file(name));
  };
  EXPECT_EQ(save_as("q0.jpg", 0, {}), save_as("q1.jpg", 1, {}));
  EXPECT_EQ(save_as("q200.jpg", 200, {}), save_as("q100.jpg", 100, {}));
  EXPECT_EQ(save_as("qnone.jpg", {}, {}), save_as("q85.jpg", 85, {}));
  EXPECT_NE(save_as("q84.jpg", 84, {}), save_as("q85b.jpg", 85, {}));

  EXPECT_NE(save_as("l2.png", {}, 2), save_as("l3.png", {}, 3));
  EXPECT_NE(save_as("l6.png", {}, 6), save_as("l7.png", {}, 7));
  EXPECT_EQ(save_as("l255.png", {}, 255), save_as("l7b.png", {}, 7));
  EXPECT_EQ(save_as("lnone.png", {}, {}), save_as("l6b.png", {}, 6));
  EXPECT_EQ(save_as("l0.png", {}, 0), save_as("l2b.png", {}, 2));
}

TEST(SaveImage, RefusedEncodeLeavesAnExistingFileIntactAndCreatesNone) {
  test::TempDir dir;
  const std::string existing = dir.file("photo.jpg");
  test::write_bytes(existing, "the user's original");
  Image wide;  // refused on its size before a pixel is read
  wide.width = 70000;
  wide.height = 1;
  wide.layout = PixelLayout::rgb8;
  auto r = save_image(wide, existing, SaveOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()),
            "image decode/encode error: Invalid image size (70000 x 1) to encode as JPEG: width "
            "and height must be >= 1 and <= 65535");
  EXPECT_EQ(test::read_bytes(existing), "the user's original");

  auto fresh = save_image(wide, dir.file("sub/new.jpg"), SaveOptions{});
  ASSERT_FALSE(fresh.ok());
  EXPECT_TRUE(fs::is_directory(dir.file("sub")));
  EXPECT_TRUE(names_in(dir.file("sub")).empty());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"photo.jpg", "sub"}));
}

TEST(SaveImage, ReplacesAnExistingFileKeepingItsPermissions) {
  test::TempDir dir;
  const std::string out = dir.file("photo.png");
  test::write_bytes(out, "old");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  ASSERT_TRUE(save_image(test::solid_rgba(3, 3, {0, 0, 0, 0}), out, SaveOptions{}).ok());
  EXPECT_EQ(file_bytes(out),
            encode_png(test::solid_rgba(3, 3, {0, 0, 0, 0}), PngCompression::standard).value());
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"photo.png"}));
}

TEST(SaveImage, APathHoldingANulByteWritesNothing) {
  // The system would see the path only up to the NUL: "a.png\0.jpg" would put JPEG bytes over
  // a.png.
  test::TempDir dir;
  test::write_bytes(dir.file("a.png"), "keep");
  const std::string path = dir.file("a.png") + std::string("\0.jpg", 5);
  auto r = save_image(test::solid_rgb(2, 2, {1, 2, 3}), path, SaveOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()),
            "I/O error at \"" + dir.file("a.png") + "\\0.jpg\": Invalid argument (os error 22)");
  EXPECT_EQ(test::read_bytes(dir.file("a.png")), "keep");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.png"}));
}

TEST(SaveImageByExtension, TiffGifBmpAndWebpFilesCarryTheirSignatures) {
  test::TempDir dir;
  const Image image = test::gradient(6, 5, PixelLayout::rgba8);
  struct Case {
    const char* name;
    std::string head;
  };
  for (const Case& c : {Case{"photo.Tif", std::string("II*\0", 4)}, Case{"a.gif", "GIF89a"},
                        Case{"a.bmp", "BM"}, Case{"a.webp", "RIFF"}}) {
    ASSERT_TRUE(save_image(image, dir.file(c.name), SaveOptions{}).ok()) << c.name;
    EXPECT_EQ(test::read_bytes(dir.file(c.name)).substr(0, c.head.size()), c.head) << c.name;
  }
  // A GIF save of a layout the GIF encoder refuses leaves no file.
  auto r = save_image(test::gradient(2, 2, PixelLayout::l16), dir.file("grey.gif"), SaveOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::image_codec);
  EXPECT_FALSE(std::filesystem::exists(dir.file("grey.gif")));
}

TEST(WriteFileAtomically, PermissionsAreKeptOrGivenExactly) {
  test::TempDir dir;
  const auto mode_of = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  const std::string kept = dir.file("kept.bin"), given = dir.file("given.bin");
  test::write_bytes(kept, "old");
  ::chmod(kept.c_str(), 0604);
  ASSERT_TRUE(write_file_atomically(kept, {1}).ok());
  EXPECT_EQ(mode_of(kept), 0604u);  // a replaced file keeps its own
  // Given bits are exact, whatever the umask, for a new file and for a replaced one.
  const mode_t old_mask = ::umask(077);
  ASSERT_TRUE(write_file_atomically(given, {1}, 0755).ok());
  EXPECT_EQ(mode_of(given), 0755u);
  ASSERT_TRUE(write_file_atomically(kept, {2}, 0750).ok());
  EXPECT_EQ(mode_of(kept), 0750u);
  ::umask(old_mask);
  EXPECT_EQ(file_bytes(kept), (Bytes{2}));
}

TEST(WriteFileAtomically, WritesThroughALinkAndKeepsTheLink) {
  test::TempDir dir;
  test::write_bytes(dir.file("real.bin"), "old");
  fs::create_symlink("real.bin", dir.file("link.bin"));
  ASSERT_TRUE(write_file_atomically(dir.file("link.bin"), {1, 2, 3}).ok());
  EXPECT_TRUE(fs::is_symlink(dir.file("link.bin")));
  EXPECT_EQ(file_bytes(dir.file("real.bin")), (Bytes{1, 2, 3}));
}

TEST(WriteFileAtomically, NeverReplacesWhatIsNotARegularFile) {
  // The rename would put a plain file where a FIFO, a socket or a device stood; as root that
  // includes /dev/null. Each is refused with the path, and stays what it was.
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
  fs::create_symlink("pipe.png", dir.file("to-pipe.png"));
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = dir.file("sock.png");
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  std::vector<std::string> names = {"pipe.png", "to-pipe.png", "sock.png"};
  // A device node of its own (the null device's numbers) where the system allows one.
  if (::mknod(dir.file("null.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    fs::create_symlink("null.png", dir.file("to-null.png"));
    names.insert(names.end(), {"null.png", "to-null.png"});
  }
  const auto before = names_in(dir.path());
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string out = dir.file(name);
    const auto type_before = fs::symlink_status(out).type();
    for (int how = 0; how < 2; ++how) {
      const Status r = how == 0 ? write_file_atomically(out, {1, 2, 3})
                                : save_image(test::solid_rgb(2, 2, {1, 2, 3}), out, SaveOptions{});
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(
          pipeline_error_message(r.error()),
          "I/O error at \"" + out + "\": the path names a FIFO, socket or device, not a file");
    }
    EXPECT_EQ(fs::symlink_status(out).type(), type_before);
  }
  EXPECT_EQ(fs::status(dir.file("pipe.png")).type(), fs::file_type::fifo);
  EXPECT_EQ(names_in(dir.path()), before);
}

TEST(WriteFileAtomically, WritesEmptyAndLargeContents) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir.file("empty"), {}).ok());
  EXPECT_EQ(fs::file_size(dir.file("empty")), 0u);
  Bytes big(3 * 1024 * 1024 + 17);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  ASSERT_TRUE(write_file_atomically(dir.file("big"), big).ok());
  EXPECT_EQ(file_bytes(dir.file("big")), big);
}

TEST(WriteFileAtomically, FailuresAreIoErrorsWithThePathAndLeaveNoTemporaryFile) {
  test::TempDir dir;
  // The output is a folder: the rename over it fails.
  fs::create_directory(dir.file("taken.png"));
  auto r = write_file_atomically(dir.file("taken.png"), {1});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::io);
  EXPECT_EQ(pipeline_error_message(r.error()),
            "I/O error at \"" + dir.file("taken.png") + "\": Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"taken.png"}));

  // A file stands where a folder is needed: the error names the parent folder.
  test::write_bytes(dir.file("file"), "x");
  auto folder =
      save_image(test::solid_rgb(1, 1, {0, 0, 0}), dir.file("file/sub/out.png"), SaveOptions{});
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().kind, ErrorKind::io);
  EXPECT_EQ(folder.error().path, dir.file("file/sub"));
  EXPECT_EQ(folder.error().message, "Not a directory (os error 20)");
  EXPECT_EQ(test::read_bytes(dir.file("file")), "x");
}

TEST(WriteFileAtomically, AFullDiskLeavesTheExistingFileIntact) {
  // A file-size limit makes write() fail the way a full disk does, without needing one.
  test::TempDir dir;
  const std::string out = dir.file("photo.png");
  test::write_bytes(out, "the user's original");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status r = write_file_atomically(out, Bytes(100000, 7));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()),
            "I/O error at \"" + out + "\": File too large (os error 27)");
  EXPECT_EQ(test::read_bytes(out), "the user's original");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"photo.png"}));
}

}  // namespace
}  // namespace kiv
