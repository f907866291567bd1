// Opening a file to read without waiting on a FIFO or a device or taking a terminal, and reading
// a small file whole within a size limit.
#include "kiv/file_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/open_to_read.hpp"
#include "base/unique_fd.hpp"
#include "kiv/error.hpp"

namespace kiv {

namespace {

using base::detail::UniqueFd;

FileReadError system_error(int error_number) { return {error_number, os_error_text(error_number)}; }

std::string limit_text(uint64_t max_bytes) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (max_bytes != 0 && max_bytes % kMiB == 0) return std::to_string(max_bytes / kMiB) + " MiB";
  return std::to_string(max_bytes) + "-byte";
}

}  // namespace

namespace base::detail {

Result<OpenedFile, FileReadError> open_to_read(const InputFile& file, FinalLink final_link) {
  // The system reads a path only up to a NUL byte, which would open another file.
  if (file.name.find('\0') != std::string::npos) return system_error(EINVAL);
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer, without end. O_NOCTTY: a
  // session leader without a terminal would take the first one it opens as its own, and
  // whoever holds the other end could then stop it with a ^C.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (final_link == FinalLink::refuse) flags |= O_NOFOLLOW;
  OpenedFile opened{UniqueFd(::openat(file.folder, file.name.c_str(), flags))};
  if (opened.fd.fd < 0) return system_error(errno);
  struct stat st {};
  if (::fstat(opened.fd.fd, &st) != 0) return system_error(errno);
  // A pipe or a device could block or never end.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    return FileReadError{0, std::string(kNotAFileText)};
  }
  opened.is_folder = S_ISDIR(st.st_mode);
  if (!opened.is_folder) opened.size = static_cast<uint64_t>(st.st_size);
  // A regular file or a folder: reads block as usual again.
  if (const int status = ::fcntl(opened.fd.fd, F_GETFL); status >= 0) {
    (void)::fcntl(opened.fd.fd, F_SETFL, status & ~O_NONBLOCK);
  }
  return opened;
}

}  // namespace base::detail

Result<std::string, FileReadError> read_small_file(const std::string& path, uint64_t max_bytes,
                                                   FinalLink final_link) {
  auto opened = base::detail::open_to_read(InputFile{AT_FDCWD, path}, final_link);
  if (!opened) return std::move(opened).error();
  if (opened->is_folder) return system_error(EISDIR);
  const UniqueFd& fd = opened->fd;
  const FileReadError too_large{0,
                                "the file is larger than the " + limit_text(max_bytes) + " limit"};
  if (opened->size > max_bytes) return too_large;

  // Reads until the end of the file, one byte past the limit at most: a file that grows while
  // it is read (or one whose size the system does not tell, as under /proc) is still bounded.
  std::string text;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd.fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return system_error(errno);
    if (n == 0) break;
    if (static_cast<uint64_t>(n) > max_bytes - text.size()) return too_large;
    text.append(chunk, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace kiv
