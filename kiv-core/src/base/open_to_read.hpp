// Opening a file to read it: the one way the program's readers open a file (the small-file
// reader and the decoders' file reader), so none can wait on a FIFO or take a terminal.
#pragma once

#include <cstdint>

#include "base/unique_fd.hpp"
#include "kiv/file_input.hpp"

namespace kiv::base::detail {

struct OpenedFile {
  UniqueFd fd;
  bool is_folder = false;
  uint64_t size = 0;  // of a regular file, as the system tells it (0 under /proc)
};

// Opens the file read-only, never waiting for a FIFO's writer and never making a terminal the
// controlling one of a process that leads its session without one. A FIFO, socket or device
// is refused (error number 0, kNotAFileText) before a byte is read; a folder opens, its reads
// failing with EISDIR. Reads of the descriptor block as usual. Other failures carry the
// system's error number and text.
Result<OpenedFile, FileReadError> open_to_read(const InputFile& file, FinalLink final_link);

}  // namespace kiv::base::detail
