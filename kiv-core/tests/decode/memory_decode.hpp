// Runs one decoder adapter over bytes in memory.
#pragma once

#include <cstdint>
#include <string>

#include "decode/formats.hpp"
#include "decode/reader.hpp"
#include "kiv/decode.hpp"
#include "kiv/image.hpp"

namespace kiv::test {

inline PResult<Image> decode_with(PResult<Image> (*fn)(decode::detail::Reader&, uint64_t),
                                  const std::string& bytes, uint64_t limit = kDecodeLimitBytes) {
  decode::detail::MemoryReader reader(bytes.data(), bytes.size());
  return fn(reader, limit);
}

}  // namespace kiv::test
