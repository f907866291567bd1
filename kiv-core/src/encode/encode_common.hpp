// Helpers shared by the encoders: input checks, big-endian writers and the allocation guard.
#pragma once

#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "kiv/error.hpp"
#include "kiv/image.hpp"

namespace kiv::encode::detail {

// The pixel buffer must hold width x height pixels of the layout; anything else is a broken
// image value that no encoder may read past.
inline bool pixels_complete(const Image& image) {
  auto size = image_byte_size(image.width, image.height, image.layout);
  return size && image.pixels.size() >= *size && (*size == 0 || image.pixels.data() != nullptr);
}

inline PipelineError incomplete_pixels(const char* format) {
  return PipelineError::codec(std::string("the image's pixel buffer is smaller than its size (") +
                              format + " encoder)");
}

inline void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 24));
  out.push_back(static_cast<uint8_t>(v >> 16));
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
inline void put_le16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_le32(std::vector<uint8_t>& out, uint32_t v) {
  put_le16(out, v & 0xffff);
  put_le16(out, v >> 16);
}
inline void store_be32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline void store_le32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Runs an encoder body, turning an allocation failure into a codec error.
template <class F>
auto guard_allocation(const char* format, F&& body) -> decltype(body()) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return PipelineError::codec(std::string("out of memory while encoding ") + format);
  } catch (const std::length_error&) {
    return PipelineError::codec(std::string("out of memory while encoding ") + format);
  }
}

}  // namespace kiv::encode::detail
