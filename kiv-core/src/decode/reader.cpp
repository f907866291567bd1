// Byte sources for the decoders.
#include "decode/reader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "base/open_to_read.hpp"

namespace kiv::decode::detail {

size_t MemoryReader::read(void* out, size_t size) {
  // A seek past the end is allowed, so this guard also keeps size_ - pos_ from wrapping.
  if (pos_ >= size_) return 0;
  const size_t n = std::min<uint64_t>(size, size_ - pos_);
  if (n > 0) std::memcpy(out, data_ + pos_, n);
  pos_ += n;
  return n;
}

// Any position is accepted, even beyond size_; read() then returns 0.
bool MemoryReader::seek(uint64_t position) {
  pos_ = position;
  return true;
}

FileReader::~FileReader() {
  if (fd_ >= 0) ::close(fd_);
}

bool FileReader::open(const InputFile& file) {
  auto opened = base::detail::open_to_read(file, FinalLink::follow);
  if (!opened) {
    open_error_ = opened.error().error_number;
    not_a_file_ = open_error_ == 0;  // a pipe or a device could block or never end
    return false;
  }
  // A regular file, or a folder, whose reads fail with EISDIR.
  fd_ = std::exchange(opened->fd.fd, -1);
  return true;
}

bool FileReader::open(const std::string& path) { return open(InputFile{AT_FDCWD, path}); }

size_t FileReader::read_file(uint8_t* out, size_t size) {
  size_t done = 0;
  // Short reads are retried until the request is filled, end of file is met, or an error is
  // recorded; error_ sticks, so every later read returns 0.
  while (done < size && error_ == 0) {
    const ssize_t n = ::read(fd_, out + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      break;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
    file_pos_ += static_cast<uint64_t>(n);
  }
  return done;
}

size_t FileReader::read(void* out_void, size_t size) {
  auto* out = static_cast<uint8_t*>(out_void);
  size_t done = 0;
  const size_t buffered = std::min(size, buf_end_ - buf_pos_);
  if (buffered > 0) {
    std::memcpy(out, buf_ + buf_pos_, buffered);
    buf_pos_ += buffered;
    done = buffered;
  }
  if (done == size || fd_ < 0) return done;
  // The buffer is used up here; forget it, so that it always ends at the file position.
  buf_pos_ = buf_end_ = 0;
  const size_t rest = size - done;
  // Large requests skip the buffer: asking for 10000 bytes with 100 buffered copies those 100,
  // then reads 9900 straight into out.
  if (rest >= kBufferSize) return done + read_file(out + done, rest);
  // The refill may be short near the end of the file, so only what arrived is copied.
  buf_end_ = read_file(buf_, kBufferSize);
  const size_t n = std::min(rest, buf_end_);
  std::memcpy(out + done, buf_, n);
  buf_pos_ = n;
  return done + n;
}

bool FileReader::seek(uint64_t position) {
  if (fd_ < 0 || error_ != 0) return false;
  // Inside the buffered window: no system call.
  const uint64_t window_start = file_pos_ - buf_end_;
  if (position >= window_start && position <= file_pos_) {
    buf_pos_ = static_cast<size_t>(position - window_start);
    return true;
  }
  // lseek takes a signed off_t.
  if (position > static_cast<uint64_t>(INT64_MAX)) return false;
  if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) {
    error_ = errno;
    return false;
  }
  file_pos_ = position;
  buf_pos_ = buf_end_ = 0;
  return true;
}

std::optional<uint64_t> FileReader::size() {
  struct stat st {};
  // Only a regular file reports a size.
  if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return static_cast<uint64_t>(st.st_size);
}

}  // namespace kiv::decode::detail
