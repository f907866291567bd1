// Mapping large blocks on 2 MiB boundaries with transparent huge pages asked for.
#include "base/huge_pages.hpp"

#include <cstdint>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace kiv::base::detail {

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t mapped_length(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

}  // namespace

void* map_huge_pages(size_t bytes) {
#ifdef __linux__
  if (bytes == 0 || bytes > SIZE_MAX - 2 * kHugePage) return nullptr;
  // One huge page more than needed, so that a 2 MiB boundary falls inside; the parts before
  // and after the aligned block go back at once.
  const size_t length = mapped_length(bytes);
  void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) ::munmap(raw, aligned - start);
  const uintptr_t end = start + length + kHugePage;
  if (end > aligned + length) {
    ::munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
  }
  ::madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);  // only advice
  return reinterpret_cast<void*>(aligned);
#else
  (void)bytes;
  return nullptr;
#endif
}

void unmap_huge_pages(void* block, size_t bytes) noexcept {
#ifdef __linux__
  if (block != nullptr) ::munmap(block, mapped_length(bytes));
#else
  (void)block;
  (void)bytes;
#endif
}

}  // namespace kiv::base::detail
