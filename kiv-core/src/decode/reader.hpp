// Byte sources for the decoders: a file behind an 8 KiB read buffer, or bytes in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "kiv/file_input.hpp"

namespace kiv::decode::detail {

// A seekable source of bytes. read() returns fewer bytes than asked only at the end of the data
// or on an I/O error; error_number() then tells the two apart.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual size_t read(void* out, size_t size) = 0;
  // Absolute position; false when the position cannot be reached (negative or an I/O error).
  // A position past the end is allowed: the next read then returns 0 bytes.
  virtual bool seek(uint64_t position) = 0;
  virtual uint64_t tell() const = 0;
  // The total size of the data, when known.
  virtual std::optional<uint64_t> size() = 0;
  // The errno of the first I/O error met, or 0.
  virtual int error_number() const { return 0; }

  // Reads exactly size bytes or fails.
  bool read_exact(void* out, size_t size) { return read(out, size) == size; }
  bool skip(uint64_t count) { return seek(tell() + count); }
};

class MemoryReader final : public Reader {
 public:
  MemoryReader(const void* data, size_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  size_t read(void* out, size_t size) override;
  bool seek(uint64_t position) override;
  uint64_t tell() const override { return pos_; }
  std::optional<uint64_t> size() override { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  uint64_t pos_ = 0;
};

// A file opened read-only behind an 8 KiB buffer; requests of a whole buffer or more go to the
// file directly, so a decoder with its own buffer does not pay for a second copy.
class FileReader final : public Reader {
 public:
  static constexpr size_t kBufferSize = 8 * 1024;

  FileReader() = default;
  ~FileReader() override;
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Opens the file as the program opens every file it reads (base/open_to_read.hpp), never
  // blocking; on failure gives the errno, or not_a_file() for a FIFO, socket or device, which
  // is refused.
  bool open(const InputFile& file);
  bool open(const std::string& path);
  int open_error() const { return open_error_; }
  bool not_a_file() const { return not_a_file_; }

  size_t read(void* out, size_t size) override;
  bool seek(uint64_t position) override;
  uint64_t tell() const override { return file_pos_ - (buf_end_ - buf_pos_); }
  std::optional<uint64_t> size() override;
  int error_number() const override { return error_; }

 private:
  size_t read_file(uint8_t* out, size_t size);

  int fd_ = -1;
  int open_error_ = 0;
  bool not_a_file_ = false;
  int error_ = 0;
  uint64_t file_pos_ = 0;  // position of the file descriptor (the end of the buffered bytes)
  size_t buf_pos_ = 0;
  size_t buf_end_ = 0;
  uint8_t buf_[kBufferSize];
};

}  // namespace kiv::decode::detail
