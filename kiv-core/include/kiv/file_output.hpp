// Output files: creating their folders and replacing their contents whole through a temporary
// file and a rename. The one writer of whole files for the library and the desktop side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiv/error.hpp"

namespace kiv {

// Creates the output's parent folder with every missing ancestor (nothing to do for a bare
// file name); Io carrying the parent folder's path when that fails. A path holding a NUL byte
// is refused at once (Io carrying the path, "Invalid argument").
Status create_output_folder(const std::string& output_path);

// Writes bytes to the path through a temporary file in the same folder and a rename, creating
// missing parent folders. On any failure the temporary file is removed and a file that stood
// at the path is left as it was. Io errors carry the folder's or the output's path, and the
// system's error text (or the refusal of a path that is not a regular file) as the message.
// The path's last component is never followed: a symbolic link standing there is replaced
// itself and whatever it points at stays untouched (links in the folders above are followed).
// A FIFO, socket or device at the path is refused. An existing file keeps its permissions (less
// any set-user, set-group or sticky bit) and is flushed to the disk before the rename; a new
// file (and one replacing a link) gets the permissions a file made there gets: 0666 less the
// umask, or in a folder with a default ACL the bits that ACL gives a new file. Given
// `permissions`, the file gets exactly those bits instead, new or replaced (a copied program keeps
// its execute bits). The temporary file is its owner's alone (0600) until all the bytes are in;
// only then does it get those permissions.
Status write_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes,
                             std::optional<uint32_t> permissions = std::nullopt);
// The same for text (its bytes as they are).
Status write_text_file_atomically(const std::string& path, std::string_view text);

// Writes bytes to a name that must be free at the moment the file is published: whatever
// stands there then (a file, a folder, a link whether dangling or not, a FIFO), even when it
// appeared while the bytes were being written, is never replaced. True when the file was
// written, false when the name was taken (nothing is left behind). The publishing step is a
// rename that refuses to replace, or a hard link and an unlink where the file system has no
// such rename, or where it has no hard links either, an exclusive claim of the name (an empty
// file) that a rename then replaces. Folders and errors as write_file_atomically; the file gets the
// default permissions.
PResult<bool> write_new_file_atomically(const std::string& path, const std::vector<uint8_t>& bytes);

// A folder held open for writing below it. It is opened once, links on the way to it followed
// (an output folder may be a link to another disk); the folders and files below it are then
// made relative to it without following any link, so a folder swapped for a link after the
// opening never leads a write elsewhere.
class OutputFolder {
 public:
  // Creates the folder with every missing ancestor and opens it; Io carrying the path when that
  // fails.
  static PResult<OutputFolder> open(const std::string& path);
  // Opens a folder that exists, making nothing (the folder of a batch item's input, where the
  // item reads its input and writes an output beside it); Io carrying the path when that fails.
  static PResult<OutputFolder> open_existing(const std::string& path);
  OutputFolder(OutputFolder&& other) noexcept;
  OutputFolder& operator=(OutputFolder&& other) noexcept;
  ~OutputFolder();

  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

 private:
  OutputFolder() = default;
  static PResult<OutputFolder> hold(const std::string& path, bool make);
  std::string path_;
  int fd_ = -1;
};

// The text of a link met where a folder below a held folder is expected.
inline constexpr std::string_view kLinkedFolderText =
    "the folder is a symbolic link; outputs are never written through links";

// create_output_folder, write_file_atomically and write_new_file_atomically for the file
// `relative` names below the held folder (no ".." in it): each folder on the way is opened, or
// made where missing, without following a link (a link there fails with the link's path and
// kLinkedFolderText), and the file is written in the last of them as those calls write it.
// Other errors carry the held folder's path joined with `relative` (or with its folder).
Status create_output_folder_below(const OutputFolder& base, const std::string& relative);
Status write_file_below(const OutputFolder& base, const std::string& relative,
                        const std::vector<uint8_t>& bytes);
PResult<bool> write_new_file_below(const OutputFolder& base, const std::string& relative,
                                   const std::vector<uint8_t>& bytes);

// A file by device and inode.
using FileIdentity = std::pair<uint64_t, uint64_t>;
// What stands at the name `relative` names below the held folder (a link there is what
// stands), looked at the way the writes below go, no link on the way followed; nothing when
// nothing stands there, a folder on the way is missing or a link, or the name cannot be read.
std::optional<FileIdentity> entry_below(const OutputFolder& base, const std::string& relative);

}  // namespace kiv
