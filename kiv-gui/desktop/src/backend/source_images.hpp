// The most recent decoded sources of the previews: a repeated preview of an unchanged file runs
// only the stages after decoding.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "kiv/error.hpp"
#include "kiv/image.hpp"

namespace kiv::desktop::backend {

// At most this many decoded sources are kept, together at most kSourceImagesMaxBytes of pixels
// (a 24 MP RGB photo takes 72 MB); a source larger than that is never kept. Images that running
// previews still use stay alive until those previews end, whatever the bound.
inline constexpr size_t kSourceImagesMaxEntries = 2;
inline constexpr uint64_t kSourceImagesMaxBytes = 256ull * 1024 * 1024;

class SourceImages {
 public:
  using SharedImage = std::shared_ptr<const Image>;
  // Decodes a file and turns it upright when asked (load_image_oriented by default).
  using Loader = std::function<PResult<Image>(const std::string& path, bool auto_orient)>;

  // max_entries 0 keeps nothing: every call decodes.
  explicit SourceImages(size_t max_entries = kSourceImagesMaxEntries,
                        uint64_t max_bytes = kSourceImagesMaxBytes, Loader loader = {});

  // The file decoded (and oriented when auto_orient), or the decoder's error. A kept image is
  // reused while the file's identity, size, modification and change times are those it was
  // decoded at; a file that changes is read anew. Calls for the same unchanged file while it
  // is being decoded wait for that one decode. Errors are never kept. Safe from many threads.
  PResult<SharedImage> load(const std::string& path, bool auto_orient);

  // What is kept now: the number of images and their pixel bytes.
  size_t kept() const;
  uint64_t kept_bytes() const;

 private:
  struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    int64_t size = 0;
    int64_t modified_ns = 0;
    int64_t changed_ns = 0;
    bool operator==(const Stamp&) const = default;
  };
  struct Slot {
    std::string path;
    bool auto_orient = false;
    Stamp stamp;
    std::shared_future<PResult<SharedImage>> image;
    bool ready = false;  // false while the first caller decodes
    uint64_t bytes = 0;
    uint64_t last_use = 0;
  };

  static bool stamp_of(const std::string& path, Stamp& out);
  PResult<SharedImage> decode(const std::string& path, bool auto_orient);
  // Drops the least recently used ready slots, other than keep, until the bounds hold.
  void trim(const Slot* keep);

  size_t max_entries_;
  uint64_t max_bytes_;
  Loader loader_;
  mutable std::mutex mutex_;
  std::list<Slot> slots_;
  uint64_t clock_ = 0;
};

}  // namespace kiv::desktop::backend
