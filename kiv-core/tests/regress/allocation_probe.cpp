// The allocation probe: AddressSanitizer's allocation hook under the sanitizers, otherwise this
// program's own malloc, calloc and realloc in front of the C library's.
#include "allocation_probe.hpp"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define KIV_PROBE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KIV_PROBE_ASAN 1
#endif
#endif

#ifdef KIV_PROBE_ASAN
// From the sanitizer runtime's public interface (not every compiler ships its header).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

namespace {

std::atomic<bool> g_recording{false};
std::atomic<size_t> g_largest{0};

void note(size_t size) {
  if (!g_recording.load(std::memory_order_relaxed)) return;
  size_t seen = g_largest.load(std::memory_order_relaxed);
  while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

#ifdef KIV_PROBE_ASAN
void on_malloc(const volatile void*, size_t size) { note(size); }
void on_free(const volatile void*) {}

void install_once() {
  static const bool installed = [] {
    __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
    return true;
  }();
  (void)installed;
}
#else
void install_once() {}

bool refused(size_t size) {
  note(size);
  return g_recording.load(std::memory_order_relaxed) &&
         size > kiv::test::LargestAllocation::kRefusedAbove;
}
#endif

}  // namespace

#ifdef KIV_PROBE_ASAN
// The sanitizer's allocator answers a request beyond 2 GiB with a null pointer instead of
// taking the memory. The hook sees only granted requests, so a 2 GB one still gets through to
// be seen.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=2100";
}
#else
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);

void* malloc(size_t size) {
  if (refused(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) {
  size_t total = 0;
  if (__builtin_mul_overflow(count, size, &total)) total = SIZE_MAX;
  if (refused(total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_calloc(count, size);
}

void* realloc(void* old, size_t size) {
  if (refused(size)) {
    errno = ENOMEM;
    return nullptr;
  }
  return __libc_realloc(old, size);
}
}  // extern "C"
#endif

namespace kiv::test {

LargestAllocation::LargestAllocation() {
  install_once();
  g_largest.store(0);
  g_recording.store(true);
}

LargestAllocation::~LargestAllocation() { g_recording.store(false); }

size_t LargestAllocation::bytes() const { return g_largest.load(); }

}  // namespace kiv::test
