// Reading files: what names a file to read, and reading a small file whole, for the files the
// program reads besides images: presets, its state files, the command-line tool it copies. No
// read waits on a FIFO or a device, or makes a terminal the program's own, and a small file is
// never read past the caller's limit.
#pragma once

#include <fcntl.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "kiv/result.hpp"

namespace kiv {

// A file to read: `name` in the folder held open as the descriptor `folder`, or with AT_FDCWD
// the path `name`. A batch item reads its input through the folder it writes into, so that no
// folder renamed meanwhile makes it read in one folder and write in another.
struct InputFile {
  int folder = AT_FDCWD;
  std::string name;
};

// What the path's last component may be.
enum class FinalLink : uint8_t {
  follow,  // a link there is followed (a path the user chose, which may well be a link)
  refuse,  // a link there fails with "Too many levels of symbolic links" (a path the program owns)
};

struct FileReadError {
  int error_number = 0;  // the system's error number, or 0 for a refusal of the file's type or size
  std::string message;   // the system's error text, or the refusal's text
};

// The text for a path that names a FIFO, socket or device, where a file is read or written.
inline constexpr std::string_view kNotAFileText =
    "the path names a FIFO, socket or device, not a file";

// The whole contents of the regular file at path, when it holds at most max_bytes. The file is
// opened without waiting for a writer, and anything but a regular file is refused before a byte
// is read: a folder with "Is a directory (os error 21)", a FIFO, socket or device with
// kNotAFileText. A file larger than max_bytes (also one that grows past it while it is read) is
// refused with "the file is larger than the {N} MiB limit" (the limit in bytes when it is not a
// whole number of MiB). Other failures carry the system's error number and text.
Result<std::string, FileReadError> read_small_file(const std::string& path, uint64_t max_bytes,
                                                   FinalLink final_link);

}  // namespace kiv
