// Reading a small file whole: what stands at the path decides, before a byte is read, whether
// it is read at all, and the limit holds also where the system tells no size.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "fixtures.hpp"
#include "kiv/file_input.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Each case plants one kind of entry at the same path and reads it with a 3-byte limit. "abc"
// passes and "abcd" fails, so a file exactly at the limit is read. A followed link to a 4-byte
// file trips the limit. /proc/self/status trips it too, so the limit holds by the bytes read as
// well as by the reported size.
TEST(ReadSmallFile, WhatStandsAtThePathAndItsSize) {
  test::TempDir dir;
  test::write_bytes(dir.file("four"), "abcd");
  const std::string at = dir.file("at");
  const std::string not_a_file(kNotAFileText);
  const std::string too_large = "the file is larger than the 3-byte limit";
  const struct {
    const char* label;
    std::function<void()> plant;
    FinalLink links;
    std::string expected;  // the contents, or the error text
    // 0 is expected for the limit and not-a-file errors, which carry no system error number.
    int error_number;      // -1: read
  } cases[] = {
      {"a file within the limit", [&] { test::write_bytes(at, "abc"); }, FinalLink::refuse, "abc",
       -1},
      {"an empty file", [&] { test::write_bytes(at, ""); }, FinalLink::refuse, "", -1},
      {"a file past the limit", [&] { test::write_bytes(at, "abcd"); }, FinalLink::refuse,
       too_large, 0},
      {"nothing", [] {}, FinalLink::follow, "No such file or directory (os error 2)", ENOENT},
      {"a folder", [&] { fs::create_directory(at); }, FinalLink::follow,
       "Is a directory (os error 21)", EISDIR},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }, FinalLink::follow, not_a_file,
       0},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", at); }, FinalLink::follow,
       not_a_file, 0},
      {"a link followed", [&] { fs::create_symlink(dir.file("four"), at); }, FinalLink::follow,
       too_large, 0},
      {"a link refused", [&] { fs::create_symlink(dir.file("four"), at); }, FinalLink::refuse,
       "Too many levels of symbolic links (os error 40)", ELOOP},
      {"a file the system tells no size of", [&] { fs::create_symlink("/proc/self/status", at); },
       FinalLink::follow, too_large, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears the previous case's file, folder, FIFO or link. remove_all removes a link, not its
    // target, so "four" survives for the link cases.
    fs::remove_all(at);
    c.plant();
    auto read = read_small_file(at, 3, c.links);
    if (c.error_number < 0) {
      // On an unexpected failure the message is printed, and the dereference below never runs on
      // an error.
      ASSERT_TRUE(read.ok()) << read.error().message;
      EXPECT_EQ(*read, c.expected);
    } else {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error().message, c.expected);
      // The error number is checked as well as the text, so a matching message with the wrong
      // cause still fails.
      EXPECT_EQ(read.error().error_number, c.error_number);
    }
  }
  // Limits of 1 and 2 MiB both read a 4-byte file; the limit is an upper bound, not a required
  // size.
  EXPECT_EQ(read_small_file(dir.file("four"), 1 << 20, FinalLink::refuse).value(), "abcd");
  EXPECT_EQ(read_small_file(dir.file("four"), 2 << 20, FinalLink::refuse).value(), "abcd");
  fs::remove_all(at);
  // One byte over 1 MiB, so the refusal starts right past the limit, and the message names the
  // limit as "1 MiB" where the 3-byte limit was named in bytes.
  test::write_bytes(at, std::string((1 << 20) + 1, 'x'));
  EXPECT_EQ(read_small_file(at, 1 << 20, FinalLink::refuse).error().message,
            "the file is larger than the 1 MiB limit");
}

}  // namespace
}  // namespace kiv
