// Answers too big to hand to the page through the message reply in one go. Handing text over
// that way costs the main loop time in proportion to its length (tens of milliseconds a
// megabyte), so a big answer is kept here instead and the page fetches it from the program's
// own scheme, which streams it to the page in small reads between other main-loop work.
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

// Main thread only.
class ReplyStore {
 public:
  // The page now shown: a number that clear changes.
  uint64_t page() const { return page_; }
  // Keeps text until it is fetched, when page is still the one shown (an answer to a page that
  // is gone is let go of at once); answers the path the page fetches it from.
  std::string put(uint64_t page, std::string text);
  // The text kept under path, handed out once.
  std::optional<std::string> take(std::string_view path);
  // A new page: drops every text kept for the one before, which will never fetch them.
  void clear() {
    texts_.clear();
    ++page_;
  }

  // True for the paths put answers: the scheme looks here for them, never among its files.
  static bool holds_path(std::string_view path) { return path.starts_with(kReplyPathPrefix); }

 private:
  uint64_t page_ = 0;
  uint64_t next_ = 1;
  std::unordered_map<std::string, std::string> texts_;
};

}  // namespace kiv::desktop::host
