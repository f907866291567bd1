// The large blocks libjpeg asks for while decoding (the whole-image coefficient arrays of a
// progressive file, about six bytes per pixel, zeroed by libjpeg itself) are mapped from the
// system on 2 MiB boundaries with transparent huge pages requested. Through glibc's malloc each
// would be a fresh mapping of 4 KiB pages for every image, and their page faults were a quarter
// of a photo batch's time on all cores. libjpeg takes these blocks through two functions of its
// own memory back end, which the program's definitions replace.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

#include "base/huge_pages.hpp"

namespace {

using kiv::base::detail::kHugeMappingMin;
constexpr size_t kHeader = 64;  // keeps the block aligned for any use libjpeg makes of it

}  // namespace

extern "C" {

void* jpeg_get_large(j_common_ptr, size_t size) {
#ifdef __linux__
  if (size >= kHugeMappingMin && size <= SIZE_MAX / 4) {
    // The block's own length stands in front of it, so unmapping never depends on the size
    // libjpeg passes back.
    void* block = kiv::base::detail::map_huge_pages(size + kHeader);
    if (block == nullptr) return nullptr;
    *static_cast<size_t*>(block) = size + kHeader;
    return static_cast<unsigned char*>(block) + kHeader;
  }
#endif
  return std::malloc(size);
}

void jpeg_free_large(j_common_ptr, void* object, size_t size) {
#ifdef __linux__
  if (size >= kHugeMappingMin && size <= SIZE_MAX / 4) {
    if (object == nullptr) return;
    auto* block = static_cast<unsigned char*>(object) - kHeader;
    kiv::base::detail::unmap_huge_pages(block, *reinterpret_cast<size_t*>(block));
    return;
  }
#endif
  std::free(object);
}

}  // extern "C"

namespace kiv::decode::detail {
// Referenced by the JPEG decoder so that the linker always takes the two functions above.
extern const void* const kJpegLargeBlocks[] = {reinterpret_cast<const void*>(&jpeg_get_large),
                                               reinterpret_cast<const void*>(&jpeg_free_large)};
}  // namespace kiv::decode::detail
