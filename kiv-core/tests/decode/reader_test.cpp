// The buffered file reader against the same bytes in memory, under mixed reads and seeks.
#include <gtest/gtest.h>

#include <random>

#include "decode/reader.hpp"
#include "fixtures.hpp"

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

}  // namespace
}  // namespace kiv
