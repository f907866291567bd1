// The first directory of a TIFF file read past libtiff, before libtiff loads it: the Photometric
// tag as the file holds it, and how many bytes of tag values libtiff would load while opening.
#pragma once

#include <cstdint>
#include <optional>

#include "decode/reader.hpp"

namespace kiv::decode::detail {

struct StoredDirectory {
  // libtiff takes a palette image whose colour map is missing or cannot be read for a grey (or
  // RGB) one, and answers with the value it put in its place.
  std::optional<uint32_t> photometric;
  // The values of every tag that does not fit in its entry, which libtiff reads and keeps while
  // it opens the file, whatever the tag (one value per entry of a strip or tile table kept in
  // 64 bits); what a value claims beyond the end of the file is not counted, libtiff cannot
  // read it.
  uint64_t tag_bytes = 0;
};

// Nothing when the header or the directory cannot be read; libtiff then refuses the file with
// its own text.
std::optional<StoredDirectory> read_stored_directory(Reader& reader);

}  // namespace kiv::decode::detail
