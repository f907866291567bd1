// The folder scan: a depth-first walker over directory entries and the image filter on top.
//
// std::filesystem's recursive iterator ends the whole walk on the first unreadable folder, and
// its is_directory() follows links; this walker reports such a folder as one error entry and
// goes on, and it never descends through a link below the root.
#include <array>
#include <deque>
#include <filesystem>
#include <string_view>
#include <utility>

#include "kiv/batch.hpp"
#include "kiv/formats.hpp"
#include "kiv/paths.hpp"
#include "kiv/utf8.hpp"

namespace kiv {

namespace fs = std::filesystem;

namespace {

// Open folder handles kept at once; deeper folders make their ancestors read the rest of their
// listing into memory, so a deep tree cannot run the process out of file descriptors.
constexpr size_t kMaxOpenFolders = 16;

// Non-overlapping occurrences of the default suffix ("_resized"), letter case exact.
size_t count_resized(std::string_view text) {
  constexpr std::string_view kMark = kDefaultSuffix;
  size_t count = 0;
  for (size_t at = text.find(kMark); at != std::string_view::npos;
       at = text.find(kMark, at + kMark.size())) {
    ++count;
  }
  return count;
}

}  // namespace

bool is_supported_image(const std::string& path) {
  auto ext = paths::extension(path);
  if (!ext || !paths::is_valid_text(*ext)) return false;
  const auto match = find_format_extension(*ext);
  return match && match->extension->listed;
}

struct DirectoryWalk::State {
  struct Frame {
    std::string dir;
    size_t depth = 0;  // the folder's own depth; its entries are one deeper
    bool opened = false;
    fs::directory_iterator it;  // end once the listing is used up or buffered
    std::deque<fs::directory_entry> buffered;
  };

  std::string root;
  std::optional<size_t> max_depth;
  bool root_done = false;
  std::deque<Frame> stack;  // back = the folder being listed
  size_t open_count = 0;

  bool descends_below(size_t depth) const { return !max_depth || depth < *max_depth; }

  // Reads the rest of the oldest open listing into memory and closes its handle.
  void close_oldest_open() {
    for (auto& frame : stack) {
      if (frame.opened && frame.it != fs::directory_iterator()) {
        std::error_code ec;
        for (; frame.it != fs::directory_iterator(); frame.it.increment(ec)) {
          frame.buffered.push_back(*frame.it);
        }
        // An error while reading ends that listing; what was read stays.
        frame.it = fs::directory_iterator();
        --open_count;
        return;
      }
    }
  }

  std::optional<Entry> next() {
    if (!root_done) {
      root_done = true;
      return root_entry();
    }
    while (!stack.empty()) {
      Frame& frame = stack.back();
      if (!frame.opened) {
        frame.opened = true;
        if (open_count >= kMaxOpenFolders) close_oldest_open();
        std::error_code ec;
        frame.it = fs::directory_iterator(fs::path(frame.dir), ec);
        if (ec) {
          Entry failed{frame.dir, ec};
          failed.depth = frame.depth;
          stack.pop_back();
          return failed;
        }
        if (frame.it != fs::directory_iterator()) ++open_count;
      }
      fs::directory_entry item;
      if (!frame.buffered.empty()) {
        item = std::move(frame.buffered.front());
        frame.buffered.pop_front();
      } else if (frame.it != fs::directory_iterator()) {
        item = *frame.it;
        std::error_code ec;
        frame.it.increment(ec);  // on an error the listing ends here: the iterator is at its end
        if (frame.it == fs::directory_iterator()) --open_count;
      } else {
        stack.pop_back();
        continue;
      }
      return child_entry(frame, item);
    }
    return std::nullopt;
  }

  Entry root_entry() {
    Entry entry{root, {}};
    if (root.find('\0') != std::string::npos) {
      entry.error = std::make_error_code(std::errc::invalid_argument);
      return entry;
    }
    std::error_code ec;
    fs::file_status st = fs::status(fs::path(root), ec);  // a root link is followed
    if (ec) {
      entry.error = ec;
      return entry;
    }
    entry.is_dir = fs::is_directory(st);
    if (entry.is_dir && descends_below(0)) {
      Frame top;
      top.dir = root;
      stack.push_back(std::move(top));
    }
    return entry;
  }

  Entry child_entry(const Frame& frame, const fs::directory_entry& item) {
    Entry entry{paths::join(frame.dir, item.path().filename().native()), {}};
    entry.depth = frame.depth + 1;
    std::error_code ec;
    fs::file_status st = item.symlink_status(ec);  // the entry itself, never a link's target
    if (ec) {
      entry.error = ec;
      return entry;
    }
    entry.is_symlink = fs::is_symlink(st);
    entry.is_dir = fs::is_directory(st);
    if (entry.is_dir && descends_below(entry.depth)) {
      // Pushing may move the frames: take nothing from `frame` after this point.
      Frame sub;
      sub.dir = entry.path;
      sub.depth = entry.depth;
      stack.push_back(std::move(sub));
    }
    return entry;
  }
};

DirectoryWalk::DirectoryWalk(std::string root, std::optional<size_t> max_depth)
    : state_(std::make_unique<State>()) {
  state_->root = std::move(root);
  state_->max_depth = max_depth;
}
DirectoryWalk::~DirectoryWalk() = default;
DirectoryWalk::DirectoryWalk(DirectoryWalk&&) noexcept = default;
DirectoryWalk& DirectoryWalk::operator=(DirectoryWalk&&) noexcept = default;

std::optional<DirectoryWalk::Entry> DirectoryWalk::next() { return state_->next(); }

std::optional<std::string> next_image_entry(DirectoryWalk& walk) {
  while (auto entry = walk.next()) {
    if (entry->error) continue;
    if (entry->is_dir || entry->is_symlink) continue;
    if (!is_supported_image(entry->path)) continue;
    auto stem = paths::stem(entry->path);
    if (stem && paths::is_valid_text(*stem) && count_resized(*stem) >= 2) continue;
    return std::move(entry->path);
  }
  return std::nullopt;
}

std::vector<std::string> scan_image_files(const std::string& root, bool recursive) {
  DirectoryWalk walk(root, recursive ? std::nullopt : std::optional<size_t>(1));
  std::vector<std::string> found;
  while (auto path = next_image_entry(walk)) found.push_back(std::move(*path));
  return found;
}

}  // namespace kiv
