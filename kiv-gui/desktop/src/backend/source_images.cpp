// Decoded preview sources, kept by path and file stamp, least recently used dropped first.
#include "backend/source_images.hpp"

#include <sys/stat.h>

#include <exception>
#include <optional>
#include <utility>

#include "kiv/decode.hpp"

namespace kiv::desktop::backend {

namespace {

// Whole nanoseconds as tv_sec * 10^9 + tv_nsec, e.g. 2 s and 500 ns give 2'000'000'500; an int64_t
// holds about 292 years of them.
int64_t nanoseconds(const timespec& t) {
  return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

// An empty loader is replaced by the default, so decode never calls an empty function.
SourceImages::SourceImages(size_t max_entries, uint64_t max_bytes, Loader loader)
    : max_entries_(max_entries), max_bytes_(max_bytes), loader_(std::move(loader)) {
  if (!loader_) {
    loader_ = [](const std::string& path, bool auto_orient) {
      return load_image_oriented(path, auto_orient);
    };
  }
}

// Fills out only when it returns true; false for a path that cannot be stat'd or is not a regular
// file, and load then decodes without the cache.
bool SourceImages::stamp_of(const std::string& path, Stamp& out) {
  // A NUL byte would stamp the file the path cuts to; such a path is decoded (and refused)
  // every time instead.
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out.device = st.st_dev;
  out.inode = st.st_ino;
  out.size = static_cast<int64_t>(st.st_size);
  // Both the modification and the change time are compared, so a rewrite that restores the
  // modification time still gives a different stamp.
  out.modified_ns = nanoseconds(st.st_mtim);
  out.changed_ns = nanoseconds(st.st_ctim);
  return true;
}

// The decoded image goes behind a shared pointer to const, so kept slots and every caller share
// one copy of the pixels; a loader error is passed through.
PResult<SourceImages::SharedImage> SourceImages::decode(const std::string& path, bool auto_orient) {
  auto image = loader_(path, auto_orient);
  if (!image) return std::move(image).error();
  return SharedImage(std::make_shared<const Image>(std::move(image).value()));
}

PResult<SourceImages::SharedImage> SourceImages::load(const std::string& path, bool auto_orient) {
  Stamp before;
  // With no capacity or no stamp, the call bypasses the cache and its lock entirely.
  if (max_entries_ == 0 || !stamp_of(path, before)) return decode(path, auto_orient);

  std::unique_lock lock(mutex_);
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (it->path != path || it->auto_orient != auto_orient) {
      ++it;
    } else if (it->stamp == before) {
      it->last_use = ++clock_;
      auto image = it->image;
      lock.unlock();
      // get() blocks until the decoding caller sets the promise, and rethrows if that decoder
      // threw.
      return image.get();
    } else if (it->ready) {
      it = slots_.erase(it);  // the file has changed since: its old pixels are of no more use
    } else {
      ++it;
    }
  }

  // Inserted before decoding with ready false and bytes 0, so concurrent callers for the same file
  // find it and wait, while trim and kept pass it over.
  std::promise<PResult<SharedImage>> promise;
  auto slot = slots_.insert(slots_.end(), Slot{path, auto_orient, before,
                                               promise.get_future().share(), false, 0, ++clock_});
  lock.unlock();

  std::optional<PResult<SharedImage>> result;
  try {
    result.emplace(decode(path, auto_orient));
  } catch (...) {
    lock.lock();
    slots_.erase(slot);
    lock.unlock();
    promise.set_exception(std::current_exception());
    throw;
  }

  // Kept only when the file did not change while it was read and the image fits the bound.
  Stamp after;
  // Errors are never kept, and neither is an image whose file changed during the read, since its
  // pixels may not match the stamp taken before.
  const bool keep = result->ok() && stamp_of(path, after) && after == before &&
                    (*result).value()->pixels.size() <= max_bytes_;
  lock.lock();
  if (keep) {
    slot->ready = true;
    slot->bytes = (*result).value()->pixels.size();
    // The new slot is protected; as it already fits max_bytes_ and max_entries_ is at least 1
    // here, it always survives. E.g. max 2 entries with 3 ready: the older of the other two goes.
    trim(&*slot);
  } else {
    slots_.erase(slot);
  }
  lock.unlock();
  // Set after the lock is released; each waiter receives a copy of the result.
  promise.set_value(*result);
  return std::move(*result);
}

// Recounts the ready slots each round; pending slots are neither counted nor dropped. Stops when
// the bounds hold or no other ready slot is left to drop.
void SourceImages::trim(const Slot* keep) {
  for (;;) {
    size_t count = 0;
    uint64_t bytes = 0;
    auto oldest = slots_.end();
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
      if (!it->ready) continue;
      ++count;
      bytes += it->bytes;
      if (&*it != keep && (oldest == slots_.end() || it->last_use < oldest->last_use)) oldest = it;
    }
    if ((count <= max_entries_ && bytes <= max_bytes_) || oldest == slots_.end()) return;
    slots_.erase(oldest);
  }
}

size_t SourceImages::kept() const {
  std::lock_guard lock(mutex_);
  size_t n = 0;
  for (const Slot& s : slots_) n += s.ready ? 1 : 0;
  return n;
}

// Pending slots carry 0 bytes, so this sum equals that of the ready slots.
uint64_t SourceImages::kept_bytes() const {
  std::lock_guard lock(mutex_);
  uint64_t n = 0;
  for (const Slot& s : slots_) n += s.bytes;
  return n;
}

}  // namespace kiv::desktop::backend
