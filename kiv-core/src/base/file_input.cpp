// Reading a small file whole without waiting on a FIFO or a device and within a size limit.
#include "kiv/file_input.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

Result<std::string, FileReadError> read_small_file(const std::string& path, uint64_t max_bytes,
                                                   FinalLink final_link) {
  // The system reads a path only up to a NUL byte, which would open another file.
  if (path.find('\0') != std::string::npos) return system_error(EINVAL);
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer, without end.
  int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  if (final_link == FinalLink::refuse) flags |= O_NOFOLLOW;
  const UniqueFd fd(::open(path.c_str(), flags));
  if (fd.fd < 0) return system_error(errno);
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) return system_error(errno);
  if (S_ISDIR(st.st_mode)) return system_error(EISDIR);
  if (!S_ISREG(st.st_mode)) return FileReadError{0, std::string(kNotAFileText)};
  const FileReadError too_large{0,
                                "the file is larger than the " + limit_text(max_bytes) + " limit"};
  if (static_cast<uint64_t>(st.st_size) > max_bytes) return too_large;
  // A regular file: its reads block as usual again.
  if (const int status = ::fcntl(fd.fd, F_GETFL); status >= 0) {
    (void)::fcntl(fd.fd, F_SETFL, status & ~O_NONBLOCK);
  }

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
