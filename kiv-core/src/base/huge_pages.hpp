// Large blocks mapped straight from the system on 2 MiB boundaries with transparent huge pages
// asked for (private to the library).
#pragma once

#include <cstddef>

namespace kiv::base::detail {

// Blocks of at least this size are worth a mapping of their own: a fresh 24-megapixel image
// then costs a few dozen page faults instead of tens of thousands, which is most of what a fresh
// buffer costs. Smaller ones come from malloc.
inline constexpr size_t kHugeMappingMin = size_t{8} << 20;

// A read-write block of at least `bytes` bytes (whole 2 MiB pages) starting on a 2 MiB boundary,
// reading as zero, with huge pages asked for (only advice: where the system gives none the block
// has ordinary pages). Null when the system gives no mapping (always, on systems without one).
void* map_huge_pages(size_t bytes);

// Gives back a block from map_huge_pages; `bytes` as it was asked for.
void unmap_huge_pages(void* block, size_t bytes) noexcept;

}  // namespace kiv::base::detail
