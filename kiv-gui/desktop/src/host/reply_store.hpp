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
  // Keeps text until it is fetched; answers the path the page fetches it from.
  std::string put(std::string text);
  // The text kept under path, handed out once.
  std::optional<std::string> take(std::string_view path);
  // Drops every text kept (the page that was to fetch them is gone).
  void clear() { texts_.clear(); }

  // True for the paths put answers: the scheme looks here for them, never among its files.
  static bool holds_path(std::string_view path) { return path.starts_with(kReplyPathPrefix); }

 private:
  uint64_t next_ = 1;
  std::unordered_map<std::string, std::string> texts_;
};

}  // namespace kiv::desktop::host
