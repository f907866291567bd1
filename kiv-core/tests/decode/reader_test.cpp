// The buffered file reader against the same bytes in memory, under mixed reads and seeks, and
// what opening a file to read it never does to the program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <random>

#include "decode/reader.hpp"
#include "fixtures.hpp"
#include "kiv/decode.hpp"
#include "kiv/file_input.hpp"

namespace kiv {
namespace {

TEST(FileReader, MatchesMemoryUnderRandomReadsAndSeeks) {
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>((i * 131 + i / 256) & 0xff);
  test::TempDir dir;
  test::write_bytes(dir.file("data"), bytes);

  decode::detail::FileReader file;
  ASSERT_TRUE(file.open(dir.file("data")));
  decode::detail::MemoryReader memory(bytes.data(), bytes.size());
  EXPECT_EQ(file.size(), bytes.size());

  std::mt19937 rng(7);
  std::vector<char> a(40000), b(40000);
  for (int step = 0; step < 2000; ++step) {
    SCOPED_TRACE(step);
    const int action = static_cast<int>(rng() % 4);
    if (action == 0) {
      // Seek anywhere, past the end included.
      const uint64_t to = rng() % (bytes.size() + 100);
      ASSERT_TRUE(file.seek(to));
      ASSERT_TRUE(memory.seek(to));
    } else if (action == 1) {
      // Seek back a little: inside the buffered window.
      const uint64_t back = std::min<uint64_t>(file.tell(), rng() % 300);
      ASSERT_TRUE(file.seek(file.tell() - back));
      ASSERT_TRUE(memory.seek(memory.tell() - back));
    } else {
      // Small reads use the buffer, large ones bypass it.
      const size_t n = action == 2 ? rng() % 64 : rng() % a.size();
      const size_t got_file = file.read(a.data(), n);
      const size_t got_memory = memory.read(b.data(), n);
      ASSERT_EQ(got_file, got_memory);
      ASSERT_EQ(std::string(a.data(), got_file), std::string(b.data(), got_memory));
    }
    ASSERT_EQ(file.tell(), memory.tell());
  }
  EXPECT_EQ(file.error_number(), 0);
}

TEST(FileReader, ErrorsCarryTheirNumber) {
  test::TempDir dir;
  decode::detail::FileReader missing;
  EXPECT_FALSE(missing.open(dir.file("none")));
  EXPECT_EQ(missing.open_error(), ENOENT);
  decode::detail::FileReader folder;
  ASSERT_TRUE(folder.open(dir.path()));
  char c;
  EXPECT_EQ(folder.read(&c, 1), 0u);
  EXPECT_EQ(folder.error_number(), EISDIR);
  EXPECT_EQ(folder.size(), std::nullopt);
}

TEST(FileReader, ATerminalPlantedUnderAnImageNameNeverBecomesTheProgramsOwn) {
  // Another user opens a pseudo-terminal and plants holiday.jpg as a link to it. A program that
  // leads its session without a terminal (started by setsid, or as a service) would take the
  // first terminal it opens as its own, and a ^C written to the other end would end it. Each
  // way the program reads a file opens the link in such a session, which must have no
  // terminal afterwards.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const char* terminal = ::ptsname(master);
  ASSERT_NE(terminal, nullptr);
  test::TempDir dir;
  const std::string planted = dir.file("holiday.jpg");
  std::filesystem::create_symlink(terminal, planted);
  const struct {
    const char* label;
    std::function<void()> read;
  } cases[] = {
      {"decoding", [&] { (void)decode_image(planted); }},
      {"decoding upright", [&] { (void)load_image_oriented(planted, true); }},
      {"the header", [&] { (void)read_image_header(planted); }},
      {"the orientation", [&] { (void)read_exif_orientation(planted); }},
      {"a small file", [&] { (void)read_small_file(planted, 1 << 20, FinalLink::follow); }},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EXIT(
        {
          if (::setsid() < 0) ::_exit(2);
          c.read();
          // /dev/tty opens only for a process with a controlling terminal.
          const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
          ::_exit(tty < 0 && errno == ENXIO ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
  }
  ::close(master);
}

}  // namespace
}  // namespace kiv
