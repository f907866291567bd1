// Big answers kept for the page to fetch.
#include "host/reply_store.hpp"

#include <utility>

namespace kiv::desktop::host {

std::string ReplyStore::put(uint64_t page, std::string text) {
  // next_ advances even when the text is dropped, so no path is handed out twice: "/__reply/1",
  // then "/__reply/2".
  std::string path = std::string(kReplyPathPrefix) + std::to_string(next_++);
  // For a page no longer shown the path is still returned, but a fetch of it finds nothing.
  if (page == page_) texts_.insert_or_assign(path, std::move(text));
  return path;
}

std::optional<std::string> ReplyStore::take(std::string_view path) {
  auto it = texts_.find(std::string(path));
  if (it == texts_.end()) return std::nullopt;
  // Moved out and erased, so each path serves its text at most once.
  std::string text = std::move(it->second);
  texts_.erase(it);
  return text;
}

}  // namespace kiv::desktop::host
