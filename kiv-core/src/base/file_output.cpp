// Output files: the parent folders, and writing through a temporary file and a rename so that
// a failure never leaves a damaged or empty file where a good one stood.
#include "kiv/file_output.hpp"

#include <endian.h>
#include <fcntl.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/publish_hooks.hpp"
#include "base/unique_fd.hpp"
#include "kiv/file_input.hpp"
#include "kiv/paths.hpp"

namespace kiv {

namespace {

using base::detail::UniqueFd;

std::string temp_name() {
  thread_local std::mt19937_64 rng = [] {
    std::random_device rd;
    uint64_t seed = (uint64_t{rd()} << 32) ^ rd();
    seed ^= static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= std::hash<std::thread::id>{}(std::this_thread::get_id());
    return std::mt19937_64(seed);
  }();
  char buf[40];
  std::snprintf(buf, sizeof buf, ".kiv-%016llx.tmp", static_cast<unsigned long long>(rng()));
  return buf;
}

// Writes the whole buffer, retrying short writes and interruptions; errno on failure.
bool write_all(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // Chunks of at most 1 GiB: some kernels refuse larger single writes.
    const size_t chunk = size < (size_t{1} << 30) ? size : (size_t{1} << 30);
    ssize_t n = ::write(fd, data, chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The process's file-creation mask, read without changing it: the system call that tells it
// also sets it, and any file another thread created in between would get the wrong mode. Where
// the system does not tell it, the mask that makes a file its owner's alone.
mode_t creation_mask() {
  constexpr mode_t kPrivate = 077;
  auto status = read_small_file("/proc/self/status", 1 << 20, FinalLink::follow);
  if (!status) return kPrivate;
  const std::string_view text = *status;
  constexpr std::string_view kField = "\nUmask:";
  const size_t at = text.find(kField);
  if (at == std::string_view::npos) return kPrivate;
  size_t i = at + kField.size();
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  mode_t mask = 0;
  size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '7' && digits < 4; ++i, ++digits) {
    mask = static_cast<mode_t>(mask * 8 + static_cast<mode_t>(text[i] - '0'));
  }
  return digits > 0 ? (mask & 0777) : kPrivate;
}

// The bits a file made in the folder with 0666 gets: where the folder has a default ACL, the
// system takes the new file's ACL from it and ignores the mask, its owner, mask (or group) and
// other entries giving the bits; elsewhere 0666 less the mask. A chmod of a file with an ACL
// sets its mask from the group bits, so bits from the mask alone would take from a team the
// access the folder's ACL gives it.
mode_t new_file_mode(int folder) {
  const auto masked = [] { return 0666 & ~creation_mask(); };
  // The folder is held by a descriptor that reads nothing; its attributes are read through the
  // system's name for that descriptor.
  const std::string held = "/proc/self/fd/" + std::to_string(folder);
  constexpr const char* kDefaultAcl = "system.posix_acl_default";
  std::vector<uint8_t> acl(sizeof(posix_acl_xattr_header) + 32 * sizeof(posix_acl_xattr_entry));
  ssize_t size = ::getxattr(held.c_str(), kDefaultAcl, acl.data(), acl.size());
  if (size < 0 && errno == ERANGE) {
    const ssize_t needed = ::getxattr(held.c_str(), kDefaultAcl, nullptr, 0);
    if (needed <= 0) return masked();
    acl.resize(static_cast<size_t>(needed));
    size = ::getxattr(held.c_str(), kDefaultAcl, acl.data(), acl.size());
  }
  // No default ACL (or none the system tells of): the mask decides.
  if (size < static_cast<ssize_t>(sizeof(posix_acl_xattr_header))) return masked();
  posix_acl_xattr_header header{};
  std::memcpy(&header, acl.data(), sizeof header);
  // The attribute's fields are little-endian whatever the machine.
  if (le32toh(header.a_version) != POSIX_ACL_XATTR_VERSION) return masked();
  int owner = -1, group = -1, mask = -1, other = -1;
  for (size_t at = sizeof header; at + sizeof(posix_acl_xattr_entry) <= static_cast<size_t>(size);
       at += sizeof(posix_acl_xattr_entry)) {
    posix_acl_xattr_entry entry{};
    std::memcpy(&entry, acl.data() + at, sizeof entry);
    const int bits = le16toh(entry.e_perm) & 07;
    switch (le16toh(entry.e_tag)) {
      case ACL_USER_OBJ:
        owner = bits;
        break;
      case ACL_GROUP_OBJ:
        group = bits;
        break;
      case ACL_MASK:
        mask = bits;
        break;
      case ACL_OTHER:
        other = bits;
        break;
      default:
        break;
    }
  }
  if (owner < 0 || group < 0 || other < 0) return masked();
  const int group_bits = mask >= 0 ? mask : group;
  return static_cast<mode_t>((owner << 6 | group_bits << 3 | other) & 0666);
}

}  // namespace

Status create_output_folder(const std::string& output_path) {
  // The system reads a path only up to a NUL byte: "a.png\0.jpg" would name a.png, so folders
  // and the file would be made for another path than the one given.
  if (output_path.find('\0') != std::string::npos) {
    return PipelineError::io(output_path, os_error_text(EINVAL));
  }
  auto parent = paths::parent(output_path);
  if (!parent || parent->empty()) return {};
  std::error_code ec;
  std::filesystem::create_directories(*parent, ec);
  if (ec) return PipelineError::io(*parent, os_error_text(ec.value()));
  // create_directories reports success when the last component exists as a file.
  if (!std::filesystem::is_directory(*parent, ec)) {
    return PipelineError::io(*parent, os_error_text(ENOTDIR));
  }
  return {};
}

namespace {

std::atomic<const base::detail::PublishHooks*> publish_hooks{nullptr};

enum class Publish : uint8_t { replace, only_if_free };

// Puts the finished temporary file at the name without ever replacing what stands there: a
// rename that refuses to replace, or where the file system has none, a hard link (which fails
// on a taken name) and the temporary name's removal, or where it has neither, an exclusive
// claim of the name and a rename over it. False when the name was taken.
PResult<bool> publish_if_free(int dir, const std::string& temp, const std::string& name,
                              const std::string& path, const base::detail::PublishHooks* hooks) {
  int renamed = -1;
  int error_number = EINVAL;
  if (hooks == nullptr || !hooks->without_noreplace_rename) {
    renamed = ::renameat2(dir, temp.c_str(), dir, name.c_str(), RENAME_NOREPLACE);
    error_number = errno;
  }
  if (renamed == 0) return true;
  if (error_number != EINVAL && error_number != ENOSYS) {
    if (error_number == EEXIST) return false;
    return PipelineError::io(path, os_error_text(error_number));
  }
  int linked = -1;
  if (hooks != nullptr && hooks->without_hard_links) {
    errno = EPERM;
  } else {
    linked = ::linkat(dir, temp.c_str(), dir, name.c_str(), 0);
  }
  if (linked == 0) {
    (void)::unlinkat(dir, temp.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) {
    return PipelineError::io(path, os_error_text(errno));
  }
  // No hard links either: the name is claimed by creating an empty file there, which fails on
  // a taken name, and the rename then replaces that claim only.
  const int claim =
      ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (claim < 0) {
    if (errno == EEXIST) return false;
    return PipelineError::io(path, os_error_text(errno));
  }
  ::close(claim);
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) {
    const int rename_error = errno;
    ::unlinkat(dir, name.c_str(), 0);
    return PipelineError::io(path, os_error_text(rename_error));
  }
  return true;
}

// Writes the file `name` in the folder held open as `dir`; `path` is its whole path, for the
// errors and the hooks.
PResult<bool> write_in_folder(int dir, const std::string& name, const std::string& path,
                              std::span<const uint8_t> bytes, std::optional<uint32_t> permissions,
                              Publish publish) {
  // The name's own entry is looked at, never what a link there points at: the rename below
  // replaces a link itself, so the file it names is never written.
  struct stat st {};
  bool replaces_file = false;
  if (publish == Publish::replace && ::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    // Only a regular file or a link is ever replaced: the rename would put a plain file where a
    // device, a FIFO or a socket stood (as root, /dev/null itself). A folder fails at the rename.
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode)) {
      return PipelineError::io(path, std::string(kNotAFileText));
    }
    replaces_file = S_ISREG(st.st_mode);
  }

  std::string temp;
  int fd = -1;
  // The temporary file is its owner's alone while the bytes go in: whoever opened it in that
  // time could go on reading it, so its final mode is given only once they are all there.
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = temp_name();
    fd = ::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return PipelineError::io(path, os_error_text(errno));
  const base::detail::PublishHooks* hooks = publish_hooks.load(std::memory_order_acquire);
  // The hook is told the temporary file's whole path, beside the output.
  const std::string temp_path = path.substr(0, path.find_last_of('/') + 1) + temp;
  if (hooks != nullptr && hooks->in_the_making) hooks->in_the_making(temp_path);

  auto fail = [&](int error_number) -> PipelineError {
    if (fd >= 0) ::close(fd);
    ::unlinkat(dir, temp.c_str(), 0);
    return PipelineError::io(path, os_error_text(error_number));
  };

  if (!bytes.empty() && !write_all(fd, bytes.data(), bytes.size())) return fail(errno);
  if (hooks != nullptr && hooks->in_the_making) hooks->in_the_making(temp_path);
  // Given bits exactly; else the replaced file's own, never its set-user or set-group bit,
  // which a file planted at the name could carry; else what a new file gets (0666 less the
  // mask). Only given bits must take: a file system without modes keeps what it has.
  if (permissions) {
    if (::fchmod(fd, static_cast<mode_t>(*permissions & 07777)) != 0) return fail(errno);
  } else {
    (void)::fchmod(fd, replaces_file ? st.st_mode & 0777 : new_file_mode(dir));
  }
  // Replacing an existing file: its new contents must be on disk before the rename makes them
  // the only copy, or a crash could leave an empty file where the old one stood.
  if (replaces_file && ::fdatasync(fd) != 0 && errno != EINVAL) return fail(errno);
  const int closed = ::close(fd);
  fd = -1;
  if (closed != 0 && errno != EINTR) return fail(errno);

  if (hooks != nullptr && hooks->before_publish) hooks->before_publish(path);
  if (publish == Publish::only_if_free) {
    auto published = publish_if_free(dir, temp, name, path, hooks);
    if (!published || !*published) ::unlinkat(dir, temp.c_str(), 0);
    return published;
  }
  if (::renameat(dir, temp.c_str(), dir, name.c_str()) != 0) return fail(errno);
  return true;
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Tells the test seam that a write of `path` begins.
void report_write(const std::string& path) {
  const base::detail::PublishHooks* hooks = publish_hooks.load(std::memory_order_acquire);
  if (hooks != nullptr && hooks->before_writing) hooks->before_writing(path);
}

PResult<bool> write_atomically(const std::string& path, std::span<const uint8_t> bytes,
                               std::optional<uint32_t> permissions, Publish publish) {
  report_write(path);
  if (auto folder = create_output_folder(path); !folder) return std::move(folder).error();
  // The folder is opened once (links on the way followed), and the file is made in it.
  auto parent = paths::parent(path);
  const std::string dir = parent && !parent->empty() ? *parent : std::string(".");
  const UniqueFd folder(::open(dir.c_str(), kFolderFlags));
  if (folder.fd < 0) return PipelineError::io(dir, os_error_text(errno));
  const std::string name = path.substr(path.find_last_of('/') + 1);
  return write_in_folder(folder.fd, name, path, bytes, permissions, publish);
}

enum class Missing : uint8_t { make, fail };

// The folder `relative` names below `base`, made where it is missing (or failing with ENOENT);
// no link met on the way is followed. `shown` is its whole path, for the errors; a link on the
// way fails with the link's own path.
PResult<UniqueFd> open_below(const OutputFolder& base, std::string_view relative,
                             const std::string& shown, Missing missing) {
  UniqueFd current(::dup(base.fd()));
  if (current.fd < 0) return PipelineError::io(shown, os_error_text(errno));
  const std::vector<std::string_view> parts = paths::components(relative);
  for (size_t at = 0; at < parts.size(); ++at) {
    const std::string_view part = parts[at];
    if (part == ".") continue;
    // The walk never leaves the folder it starts from.
    if (part == ".." || part == "/") return PipelineError::io(shown, os_error_text(EINVAL));
    const std::string step(part);
    int next = ::openat(current.fd, step.c_str(), kFolderFlags | O_NOFOLLOW);
    if (next < 0 && errno == ENOENT && missing == Missing::make) {
      if (::mkdirat(current.fd, step.c_str(), 0777) != 0 && errno != EEXIST) {
        return PipelineError::io(shown, os_error_text(errno));
      }
      next = ::openat(current.fd, step.c_str(), kFolderFlags | O_NOFOLLOW);
    }
    if (next < 0) {
      // A link stands here: it is not followed (O_NOFOLLOW with O_PATH opens nothing but
      // folders), and the error says so.
      const int error_number = errno;
      struct stat st {};
      if (error_number == ENOTDIR &&
          ::fstatat(current.fd, step.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISLNK(st.st_mode)) {
        // The link's own path, spelt only here: a walk that succeeds never needs it.
        std::string walked = base.path();
        for (size_t k = 0; k <= at; ++k) {
          if (parts[k] != ".") walked = paths::join(walked, parts[k]);
        }
        return PipelineError::io(walked, std::string(kLinkedFolderText));
      }
      return PipelineError::io(shown, os_error_text(error_number));
    }
    current = UniqueFd(next);
  }
  return current;
}

// The file `relative` names below the held folder: its folders made without following links,
// then the file written in the last of them.
PResult<bool> write_below(const OutputFolder& base, const std::string& relative,
                          std::span<const uint8_t> bytes, Publish publish) {
  const std::string path = paths::join(base.path(), relative);
  report_write(path);
  if (path.find('\0') != std::string::npos) {
    return PipelineError::io(path, os_error_text(EINVAL));
  }
  const auto parent = paths::parent(relative);
  auto folder =
      open_below(base, parent.value_or(""), paths::parent(path).value_or("."), Missing::make);
  if (!folder) return std::move(folder).error();
  const std::string name = relative.substr(relative.find_last_of('/') + 1);
  return write_in_folder(folder->fd, name, path, bytes, std::nullopt, publish);
}

Status done_or_error(PResult<bool> written) {
  if (!written) return std::move(written).error();
  return {};
}

}  // namespace

Status write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                             std::optional<uint32_t> permissions) {
  return done_or_error(write_atomically(path, bytes, permissions, Publish::replace));
}

Status write_text_file_atomically(const std::string& path, std::string_view text) {
  return done_or_error(
      write_atomically(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()},
                       std::nullopt, Publish::replace));
}

PResult<bool> write_new_file_atomically(const std::string& path,
                                        const std::vector<uint8_t>& bytes) {
  return write_atomically(path, bytes, std::nullopt, Publish::only_if_free);
}

PResult<OutputFolder> OutputFolder::hold(const std::string& path, bool make) {
  if (path.find('\0') != std::string::npos) return PipelineError::io(path, os_error_text(EINVAL));
  if (make) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) return PipelineError::io(path, os_error_text(ec.value()));
  }
  const int fd = ::open(path.c_str(), kFolderFlags);
  if (fd < 0) return PipelineError::io(path, os_error_text(errno));
  OutputFolder folder;
  folder.path_ = path;
  folder.fd_ = fd;
  return folder;
}

PResult<OutputFolder> OutputFolder::open(const std::string& path) { return hold(path, true); }

PResult<OutputFolder> OutputFolder::open_existing(const std::string& path) {
  return hold(path, false);
}

OutputFolder::OutputFolder(OutputFolder&& other) noexcept
    : path_(std::move(other.path_)), fd_(std::exchange(other.fd_, -1)) {}

OutputFolder& OutputFolder::operator=(OutputFolder&& other) noexcept {
  std::swap(path_, other.path_);
  std::swap(fd_, other.fd_);
  return *this;
}

OutputFolder::~OutputFolder() {
  if (fd_ >= 0) ::close(fd_);
}

Status create_output_folder_below(const OutputFolder& base, const std::string& relative) {
  const std::string path = paths::join(base.path(), relative);
  const auto parent = paths::parent(relative);
  if (!parent || parent->empty()) return {};
  auto folder = open_below(base, *parent, paths::parent(path).value_or("."), Missing::make);
  if (!folder) return std::move(folder).error();
  return {};
}

std::optional<FileIdentity> entry_below(const OutputFolder& base, const std::string& relative) {
  if (relative.find('\0') != std::string::npos) return std::nullopt;
  const auto name = paths::file_name(relative);
  if (!name) return std::nullopt;
  auto folder = open_below(base, paths::parent(relative).value_or(""), base.path(), Missing::fail);
  if (!folder) return std::nullopt;
  struct stat st {};
  if (::fstatat(folder->fd, name->c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

Status write_file_below(const OutputFolder& base, const std::string& relative,
                        const std::vector<uint8_t>& bytes) {
  return done_or_error(write_below(base, relative, bytes, Publish::replace));
}

PResult<bool> write_new_file_below(const OutputFolder& base, const std::string& relative,
                                   const std::vector<uint8_t>& bytes) {
  return write_below(base, relative, bytes, Publish::only_if_free);
}

namespace base::detail {

void set_publish_hooks(const PublishHooks* hooks) {
  publish_hooks.store(hooks, std::memory_order_release);
}

}  // namespace base::detail

}  // namespace kiv
