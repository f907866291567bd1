// Long texts kept for one fetch.
#include "host/text_store.hpp"

#include <utility>

namespace kiv::desktop::host {

std::string TextStore::put(uint64_t page, std::string text) {
  // The counter moves on even when the text is dropped, so no two puts share a path and a stale
  // path never names a later text.
  std::string path = prefix_ + std::to_string(next_++);
  if (page == page_) texts_.insert_or_assign(path, std::move(text));
  return path;
}

std::optional<std::string> TextStore::take(std::string_view path) {
  auto it = texts_.find(std::string(path));
  if (it == texts_.end()) return std::nullopt;
  std::string text = std::move(it->second);
  // Erased once handed out, so a second take of the path answers nothing.
  texts_.erase(it);
  return text;
}

}  // namespace kiv::desktop::host
