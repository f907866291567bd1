// Texts too long to travel with a bridge message, each kept for one fetch under a path of the
// program's own scheme: big answers the page fetches (the answer itself never passes through a
// script value in the host), and long argument texts the page sends ahead of its call, which the
// call then names. Either way the text crosses as bytes of a request or a response, in small
// reads between other main-loop work, and is never converted on the main loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kiv::desktop::host {

// The paths of the answers kept; the page's reply script knows a kept answer by it.
inline constexpr std::string_view kReplyPathPrefix = "/__reply/";
// Answers longer than this go through the store; shorter ones go with the reply itself.
inline constexpr size_t kInlineReplyLimit = 64 * 1024;
// The path the page posts a long argument text to; it is kept under this prefix and a number.
inline constexpr std::string_view kArgumentPathPrefix = "/__args/";
// Argument texts longer than this many UTF-16 code units are sent ahead through the scheme.
inline constexpr size_t kInlineArgumentLimit = 64 * 1024;

// Main thread only.
class TextStore {
 public:
  explicit TextStore(std::string_view prefix) : prefix_(prefix) {}

  // The page now shown: a number that clear changes.
  uint64_t page() const { return page_; }
  // Keeps text until it is taken, when page is still the one shown (a text for a page that is
  // gone is let go of at once); answers the path it is kept under.
  std::string put(uint64_t page, std::string text);
  // The text kept under path, handed out once.
  std::optional<std::string> take(std::string_view path);
  // A new page: drops every text kept for the one before, which will never take them.
  void clear() {
    texts_.clear();
    ++page_;
  }

  // True for the paths of this store: the scheme looks here for them, never among its files.
  bool holds_path(std::string_view path) const { return path.starts_with(prefix_); }

 private:
  std::string prefix_;
  uint64_t page_ = 0;
  uint64_t next_ = 1;
  std::unordered_map<std::string, std::string> texts_;
};

}  // namespace kiv::desktop::host
