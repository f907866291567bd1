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

#ifdef __linux__
#include <sys/mman.h>
#endif

#include <jpeglib.h>

namespace {

constexpr size_t kMappedMin = size_t{8} << 20;
constexpr size_t kHugePage = size_t{2} << 20;
constexpr size_t kHeader = 64;  // keeps the block aligned for any use libjpeg makes of it

size_t mapped_length(size_t size) { return (size + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

extern "C" {

void* jpeg_get_large(j_common_ptr, size_t size) {
#ifdef __linux__
  if (size >= kMappedMin && size <= SIZE_MAX / 4) {
    // The block's own length stands in front of it, so unmapping never depends on the size
    // libjpeg passes back.
    const size_t length = mapped_length(size + kHeader);
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    // Keep exactly [aligned, aligned + length).
    const auto start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) ::munmap(raw, aligned - start);
    const uintptr_t end = start + length + kHugePage;
    if (end > aligned + length) {
      ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    }
    ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    *reinterpret_cast<size_t*>(aligned) = length;
    return reinterpret_cast<void*>(aligned + kHeader);
  }
#endif
  return std::malloc(size);
}

void jpeg_free_large(j_common_ptr, void* object, size_t size) {
#ifdef __linux__
  if (size >= kMappedMin && size <= SIZE_MAX / 4) {
    if (object == nullptr) return;
    auto* block = static_cast<unsigned char*>(object) - kHeader;
    ::munmap(block, *reinterpret_cast<size_t*>(block));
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
