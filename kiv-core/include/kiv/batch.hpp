// Folder scan and batch output naming with collision handling.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "kiv/error.hpp"
#include "kiv/file_input.hpp"
#include "kiv/file_output.hpp"
#include "kiv/options.hpp"

namespace kiv {

// Whether the path's extension is one the format table lists (kiv/formats.hpp; any ASCII case).
// Looks at the name only.
bool is_supported_image(const std::string& path);

// A depth-first walk over a folder tree. The root comes first (depth 0, links followed), then
// each folder's entries in the order the file system lists them, a sub-folder's contents right
// after its own entry. Links below the root are reported but never followed. A folder or entry
// that cannot be read is reported as an error and the walk goes on with the next one.
class DirectoryWalk {
 public:
  struct Entry {
    std::string path;       // the root as given, joined with the names below it
    std::error_code error;  // set for an entry that cannot be read (the other members are unset)
    bool is_dir = false;
    bool is_symlink = false;
    size_t depth = 0;
  };

  // max_depth nothing walks the whole tree; 1 gives the root and its direct entries.
  DirectoryWalk(std::string root, std::optional<size_t> max_depth);
  ~DirectoryWalk();
  DirectoryWalk(DirectoryWalk&&) noexcept;
  DirectoryWalk& operator=(DirectoryWalk&&) noexcept;

  // The next entry, or nothing at the end of the walk.
  std::optional<Entry> next();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The next supported image of the walk, or nothing at its end. Errors, folders, links,
// unsupported names and names whose stem holds "_resized" twice or more are passed over.
std::optional<std::string> next_image_entry(DirectoryWalk& walk);

// The supported images under root (its direct entries, or the whole tree when recursive), in
// walk order. Never fails: unreadable entries are skipped and links below the root not followed.
std::vector<std::string> scan_image_files(const std::string& root, bool recursive);

// Where item `index` of the batch is written. Never touches a file; reads only metadata (an
// error reading it counts as absence; a link at a name counts as a file, dangling or not).
// Nothing when append-number finds no free name (the candidate and all 9999 numbered names
// exist). A "/" or NUL in the prefix or suffix is written as "_", so the name always stays
// inside its folder.
std::optional<std::string> build_output_path(const std::string& input, const std::string& root,
                                             const BatchInput& batch, uint32_t index);
// The same, with `occupied` deciding whether append-number must pass a name over.
std::optional<std::string> build_output_path(
    const std::string& input, const std::string& root, const BatchInput& batch, uint32_t index,
    const std::function<bool(const std::string&)>& occupied);

// The path made absolute from the current folder and normal, still naming the file the system
// reads through it: the folders up to its last ".." are resolved through the file system (links
// there followed), the rest made normal as text ("." steps and repeated separators dropped).
// Made normal as text alone when those folders cannot be resolved; the path as given, made
// normal, when the current folder cannot be read.
std::string absolute_normal_path(const std::string& path);

// Whether writing to `output` would land on the file `input` names: the name at `output`
// (never followed, as the writer never follows it) is the input file or the input's own name,
// judged by device and inode where they exist, else by their absolute normal spellings with
// the folders' links resolved.
bool names_same_file(const std::string& output, const std::string& input);

// The output files of one batch, decided in one place: each item's name (build_output_path),
// the collision policy, the guard that no item writes onto another item's input or output or
// onto the image watermark every item reads, and the publishing of the finished file. Items
// claim and publish from any thread.
class BatchOutputs {
 public:
  // inputs: the batch's files made absolute and normal, in list order; root: their common
  // folder.
  BatchOutputs(const BatchInput& batch, std::vector<std::string> inputs, std::string root);
  ~BatchOutputs();
  BatchOutputs(const BatchOutputs&) = delete;
  BatchOutputs& operator=(const BatchOutputs&) = delete;

  struct Claim {
    std::string path;                    // where the item writes
    bool skip = false;                   // skip: the name exists, the item is not processed
    std::optional<PipelineError> error;  // no free name, the name is another item's, or the
                                         // input's folder cannot be opened (the read's error)
    // The input's folder, opened once when the item claims its name, and the input named in it:
    // the item reads its input through it, and a name beside the input is looked at and written
    // there, so no folder renamed or swapped for a link meanwhile makes one item read in one
    // folder and write in another. None when the folder cannot be opened.
    std::shared_ptr<const OutputFolder> input_folder;
    InputFile input;
  };
  // The output name of item `position`, reserved for it within the batch. Whether a name is
  // taken is looked at where the item would write it: below the output folder held since the
  // batch started, or in the input's folder the claim holds.
  Claim claim(size_t position);

  // Makes the folders of a claimed name. Names below output_dir are made relative to the
  // output folder as it was when the batch started (or when it was first looked in or its first
  // folder made, if it did not exist then), without following a link below it; so are the files
  // publish writes. An output beside its input goes into the input's folder of the claim.
  Status make_folder(const Claim& claim);

  struct Published {
    std::string path;      // the name written: the claimed one, or under append-number the
                           // next free number when the claimed name was taken meanwhile
    bool skipped = false;  // skip: the claimed name was taken meanwhile; nothing was written
  };
  // Writes the item's file at its claimed name: overwrite replaces what stands there (a link
  // itself, never what it names); skip and append-number never replace a name, whatever
  // appeared there since the claim.
  PResult<Published> publish(size_t position, const Claim& claim,
                             const std::vector<uint8_t>& bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kiv
