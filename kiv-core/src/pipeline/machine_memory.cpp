// The memory the program may use: the physical memory, lowered by the cgroup limits the process
// runs under, and the per-image budget taken from it.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <optional>
#include <string>
#include <utility>

#include "kiv/file_input.hpp"
#include "kiv/pipeline.hpp"
#include "pipeline/memory_hooks.hpp"

namespace kiv {

namespace {

std::atomic<const MemorySources*> installed_sources{nullptr};

// Far more than the few lines these files hold.
constexpr uint64_t kMaxTextBytes = 1 << 20;

// A file of the cgroup hierarchy or the process's own, read as the program reads every file.
std::optional<std::string> read_text(const std::string& path) {
  auto text = read_small_file(path, kMaxTextBytes, FinalLink::follow);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// The own cgroup's path in the unified (v2) hierarchy: the "0::" line, "/" for the root.
std::optional<std::string> own_cgroup(const std::string& self_cgroup) {
  auto text = read_text(self_cgroup);
  if (!text) return std::nullopt;
  size_t start = 0;
  while (start < text->size()) {
    size_t end = text->find('\n', start);
    if (end == std::string::npos) end = text->size();
    const std::string line = text->substr(start, end - start);
    if (line.rfind("0::/", 0) == 0) return line.substr(3);
    start = end + 1;
  }
  return std::nullopt;
}

// memory.max of one cgroup: a number of bytes, or nothing for "max" and anything unreadable.
std::optional<uint64_t> limit_of(const std::string& folder) {
  auto text = read_text(folder + "/memory.max");
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == ' ')) text->pop_back();
  uint64_t value = 0;
  const char* first = text->data();
  const char* last = first + text->size();
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last || first == last) return std::nullopt;
  return value;
}

}  // namespace

MemorySources machine_memory_sources() {
  if (const MemorySources* installed = installed_sources.load(std::memory_order_acquire)) {
    return *installed;
  }
  MemorySources sources;
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page_size = ::sysconf(_SC_PAGE_SIZE);
  if (pages > 0 && page_size > 0) {
    sources.physical_bytes = static_cast<uint64_t>(pages) * static_cast<uint64_t>(page_size);
  }
  return sources;
}

uint64_t usable_memory_bytes(const MemorySources& sources) {
  uint64_t usable = sources.physical_bytes;
  auto own = own_cgroup(sources.self_cgroup);
  if (!own) return usable;
  // From the own cgroup up to the root of the hierarchy: each level's limit holds.
  std::string path = *own;
  while (!path.empty() && path.back() == '/') path.pop_back();
  while (true) {
    if (auto limit = limit_of(sources.cgroup_root + path)) usable = std::min(usable, *limit);
    if (path.empty()) break;
    path.erase(path.rfind('/'));
  }
  return usable;
}

uint64_t item_memory_budget(const MemorySources& sources) {
  const uint64_t usable = usable_memory_bytes(sources);
  const uint64_t share =
      usable / 100 * kUsableMemoryPercent + usable % 100 * kUsableMemoryPercent / 100;
  return std::max(share, kMinItemMemoryBudgetBytes);
}

uint64_t item_memory_budget() { return item_memory_budget(machine_memory_sources()); }

namespace detail {

void set_machine_memory_sources(const MemorySources* sources) {
  installed_sources.store(sources, std::memory_order_release);
}

}  // namespace detail

}  // namespace kiv
