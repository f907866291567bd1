// Output naming of batch items and every collision decision of a batch: folder, name by the
// naming mode, extension by the format, the existence of names, the identity of files, the three
// collision policies and the publishing of an item's file under them.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <utility>

#include "kiv/batch.hpp"
#include "kiv/file_input.hpp"
#include "kiv/file_output.hpp"
#include "kiv/formats.hpp"
#include "kiv/paths.hpp"

namespace kiv {

namespace {

// The zero-padding width is a 16-bit quantity; wider requests are clamped.
constexpr uint32_t kMaxPadding = 65535;
// append-number tries "{stem} (1).{ext}" up to this number.
constexpr uint32_t kMaxNumberedName = 9999;

namespace fs = std::filesystem;

// A file by device and inode.
using FileId = FileIdentity;

// The file standing at the name itself (a link is not followed), or nothing when there is none
// or its metadata cannot be read. A path holding a NUL byte names nothing.
std::optional<FileId> entry_id(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// The file a path leads to, links followed.
std::optional<FileId> target_id(const std::string& path) {
  if (path.find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

// Whether something stands at the name: a file, a folder, a link (dangling or not) or any
// other entry.
bool name_taken(const std::string& path) { return entry_id(path).has_value(); }

// Whether the path is absolute and normal already: no empty, "." or ".." component. Most
// inputs are, and a batch of many files takes them as they are instead of taking each apart.
bool already_absolute_normal(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  for (std::string_view rest = path.substr(1); !rest.empty();) {
    const size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view part = rest.substr(0, end);
    if (part.empty() || part == "." || part == "..") return false;
    rest.remove_prefix(std::min(end + 1, rest.size()));
  }
  return true;
}

// One spelling per name: absolute and normal, its folder's links resolved as far as the folder
// exists; the last component is kept as written (a link there is the name itself). Names that
// do not exist yet are compared by this text.
class NameKeys {
 public:
  std::string key(const std::string& path) {
    std::string normal = absolute_normal_path(path);
    // A name in a folder, as most are, is split as text; the rest (the root, a name ending in
    // a separator) as a path.
    const size_t slash = normal.rfind('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == normal.size()) {
      const fs::path whole(normal);
      return (resolved(whole.parent_path().string()) / whole.filename()).string();
    }
    const fs::path& folder = resolved(normal.substr(0, slash));
    normal.erase(0, slash + 1);
    return (folder / normal).string();
  }

 private:
  // The folder with its links resolved as far as it exists; the last one asked is kept, since
  // a list's names mostly share their folder.
  const fs::path& resolved(const std::string& folder) {
    if (folder != last_folder_) {
      std::error_code ec;
      fs::path resolved = fs::weakly_canonical(folder, ec);
      last_folder_ = folder;
      last_resolved_ = ec ? fs::path(folder) : std::move(resolved);
    }
    return last_resolved_;
  }

  std::string last_folder_;
  fs::path last_resolved_;
};

std::string_view format_extension(OutputFormat format) {
  const FormatRow* row = format_row(format);
  return row ? row->written : std::string_view{};
}

std::optional<std::string> valid_text(std::optional<std::string> text) {
  if (text && paths::is_valid_text(*text)) return text;
  return std::nullopt;
}

// A prefix or suffix becomes part of one file name: a separator (or a NUL, which would cut the
// name short) in it would move the output out of its folder, so each is written as "_".
std::string name_part(std::string_view text) {
  std::string out(text);
  std::replace_if(
      out.begin(), out.end(), [](char c) { return c == '/' || c == '\0'; }, '_');
  return out;
}

std::string zero_padded(uint32_t number, uint32_t padding) {
  const size_t width = std::max<uint32_t>(std::min(padding, kMaxPadding), 1);
  std::string digits = std::to_string(number);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string output_folder(const std::string& input, const std::string& root,
                          const BatchInput& batch) {
  if (!batch.output_dir) return paths::parent(input).value_or(".");
  if (auto rel = paths::relative_to(input, root)) {
    return paths::join(*batch.output_dir, paths::parent(*rel).value_or(""));
  }
  // Not under the root: the input's whole parent; for an absolute input that is its own folder.
  return paths::join(*batch.output_dir, paths::parent(input).value_or(""));
}

}  // namespace

std::optional<std::string> build_output_path(const std::string& input, const std::string& root,
                                             const BatchInput& batch, uint32_t index) {
  return build_output_path(input, root, batch, index, name_taken);
}

std::optional<std::string> build_output_path(
    const std::string& input, const std::string& root, const BatchInput& batch, uint32_t index,
    const std::function<bool(const std::string&)>& occupied) {
  const auto& format = batch.pipeline.save.format;
  std::string ext;
  if (format && *format != OutputFormat::keeporiginal) {
    ext = format_extension(*format);
  } else {
    ext = valid_text(paths::extension(input)).value_or("jpg");
  }
  const std::string stem = valid_text(paths::stem(input)).value_or("out");

  std::string name;
  switch (batch.naming.kind) {
    case NamingKind::keep_original:
      name = stem + "." + ext;
      break;
    case NamingKind::suffix:
      name = stem + name_part(batch.suffix ? *batch.suffix : kDefaultSuffix) + "." + ext;
      break;
    case NamingKind::numbered: {
      const uint32_t number = batch.naming.start + index;  // wraps modulo 2^32
      name = name_part(batch.naming.prefix) + "_" + zero_padded(number, batch.naming.padding) +
             "." + ext;
      break;
    }
  }

  std::string candidate = paths::join(output_folder(input, root, batch), name);
  if (batch.conflict != ConflictPolicy::append_number || !occupied(candidate)) {
    return candidate;
  }

  const std::string free_stem = valid_text(paths::stem(candidate)).value_or(stem);
  const std::string free_ext = valid_text(paths::extension(candidate)).value_or(ext);
  const std::string folder = paths::parent(candidate).value_or(".");
  for (uint32_t n = 1; n <= kMaxNumberedName; ++n) {
    std::string numbered =
        paths::join(folder, free_stem + " (" + std::to_string(n) + ")." + free_ext);
    if (!occupied(numbered)) return numbered;
  }
  return std::nullopt;
}

std::string absolute_normal_path(const std::string& path) {
  if (already_absolute_normal(path)) return path;
  std::error_code ec;
  fs::path absolute = fs::absolute(path, ec);
  if (ec) absolute = path;
  // A ".." after a link leaves the folder the link leads to, which the spelling does not show:
  // everything up to the last ".." is resolved as the system resolves it when reading.
  fs::path head, tail;
  for (const auto& part : absolute) {
    tail /= part;
    if (part == "..") {
      head /= tail;
      tail.clear();
    }
  }
  if (!head.empty()) {
    fs::path resolved = fs::canonical(head, ec);
    if (!ec) return (resolved / tail).lexically_normal().string();
  }
  return absolute.lexically_normal().string();
}

bool names_same_file(const std::string& output, const std::string& input) {
  if (auto out = entry_id(output)) return out == entry_id(input) || out == target_id(input);
  NameKeys keys;
  const std::string output_key = keys.key(output);
  return output_key == keys.key(input);
}

struct BatchOutputs::State {
  const BatchInput& batch;
  std::vector<std::string> inputs;
  std::string root;

  // The inputs' names and files (both the name's own entry and the file it leads to). The
  // files are looked up by the paths as given, which are the ones read. A file counts only
  // while it still stands at its name: once moved or deleted, a new file may get its freed
  // identity and is nothing of the batch's.
  struct Input {
    std::string key;
    std::string read;
    std::optional<FileId> entry;
    std::optional<FileId> target;
    bool still_holds(const FileId& id) const {
      return (id == entry || id == target) && (entry_id(read) == id || target_id(read) == id);
    }
  };
  std::vector<Input> input_files;
  std::multiset<std::string> input_keys;
  std::multimap<FileId, size_t> input_ids;  // to the place in input_files
  // The files every item reads besides its own input (the image watermark): no item's output
  // may stand at them, whichever item it is.
  std::vector<Input> shared_files;

  // Names claimed by items, and the files standing at them when claimed or once written, each
  // with the name it stood at.
  std::mutex mutex;
  std::set<std::string> claimed_keys;
  std::multimap<FileId, std::string> claimed_ids;

  // The output folder, held open from the batch's start (or, when it did not exist yet, from the
  // first look at a name in it or its first write): every output below it is looked for and
  // written relative to it, so a folder swapped for a link meanwhile never leads a look or a
  // write elsewhere.
  std::mutex folder_mutex;
  std::optional<OutputFolder> output_folder;

  static Input input_file(NameKeys& keys, const std::string& name, const std::string& read) {
    return Input{keys.key(name), read, entry_id(read), target_id(read)};
  }

  State(const BatchInput& b, std::vector<std::string> in, std::string r)
      : batch(b), inputs(std::move(in)), root(std::move(r)) {
    NameKeys keys;
    input_files.reserve(inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i) {
      Input file = input_file(keys, inputs[i], batch.files[i]);
      input_keys.insert(file.key);
      if (file.entry) input_ids.emplace(*file.entry, i);
      if (file.target && file.target != file.entry) input_ids.emplace(*file.target, i);
      input_files.push_back(std::move(file));
    }
    if (const auto& mark = batch.pipeline.effects.image_watermark) {
      shared_files.push_back(input_file(keys, mark->path, mark->path));
    }
    std::error_code ec;
    if (batch.output_dir && fs::is_directory(*batch.output_dir, ec)) {
      if (auto opened = OutputFolder::open(*batch.output_dir)) output_folder = std::move(*opened);
    }
  }

  // The output's path below the output folder, or nothing for one outside it (beside its input).
  std::optional<std::string> below_output_folder(const std::string& path) const {
    if (!batch.output_dir) return std::nullopt;
    auto relative = paths::relative_to(path, *batch.output_dir);
    if (!relative || relative->empty()) return std::nullopt;
    return relative;
  }

  // The output's name in its input's folder, held open by the item, or nothing for one that lies
  // elsewhere (or an item whose folder could not be opened).
  static std::optional<std::string> beside_input(const std::string& path,
                                                 const OutputFolder* input_folder) {
    if (input_folder == nullptr || paths::parent(path) != input_folder->path()) {
      return std::nullopt;
    }
    return paths::file_name(path);
  }

  PResult<const OutputFolder*> held_folder() {
    std::lock_guard lock(folder_mutex);
    if (!output_folder) {
      auto opened = OutputFolder::open(*batch.output_dir);
      if (!opened) return std::move(opened).error();
      output_folder = std::move(*opened);
    }
    return &*output_folder;
  }

  // The output folder held, or held from now on when it exists; nullptr when it does not.
  const OutputFolder* existing_held_folder() {
    std::lock_guard lock(folder_mutex);
    if (!output_folder) {
      auto opened = OutputFolder::open_existing(*batch.output_dir);
      if (!opened) return nullptr;
      output_folder = std::move(*opened);
    }
    return &*output_folder;
  }

  // What stands at an output name, looked at where the item writes it: below the held output
  // folder, or in the input's folder the item holds, no link on the way followed. Either way a
  // folder swapped for a link meanwhile is never looked through.
  std::optional<FileId> lookup(const std::string& path, const OutputFolder* input_folder) {
    if (const auto relative = below_output_folder(path)) {
      const OutputFolder* held = existing_held_folder();
      if (held == nullptr) return std::nullopt;  // no output folder yet: nothing stands in it
      return entry_below(*held, *relative);
    }
    if (const auto name = beside_input(path, input_folder)) {
      return entry_below(*input_folder, *name);
    }
    return entry_id(path);
  }

  Status make_folder(const Claim& claim) {
    const auto relative = below_output_folder(claim.path);
    if (!relative) {
      // Beside its input: the folder is there, held by the item.
      if (beside_input(claim.path, claim.input_folder.get())) return {};
      return create_output_folder(claim.path);
    }
    auto folder = held_folder();
    if (!folder) return std::move(folder).error();
    return create_output_folder_below(**folder, *relative);
  }

  // Where an output is written: a folder held open and the name relative to it, or with no
  // folder the path as it is.
  struct Place {
    const OutputFolder* folder = nullptr;
    std::string relative;
  };
  PResult<Place> place_to_write(const std::string& path, const OutputFolder* input_folder) {
    if (auto relative = below_output_folder(path)) {
      auto folder = held_folder();
      if (!folder) return std::move(folder).error();
      return Place{*folder, std::move(*relative)};
    }
    if (auto name = beside_input(path, input_folder)) return Place{input_folder, std::move(*name)};
    return Place{};
  }

  Status write(const std::string& path, const OutputFolder* input_folder,
               const std::vector<uint8_t>& bytes) {
    auto place = place_to_write(path, input_folder);
    if (!place) return std::move(place).error();
    if (place->folder == nullptr) return write_file_atomically(path, bytes);
    return write_file_below(*place->folder, place->relative, bytes);
  }

  PResult<bool> write_new(const std::string& path, const OutputFolder* input_folder,
                          const std::vector<uint8_t>& bytes) {
    auto place = place_to_write(path, input_folder);
    if (!place) return std::move(place).error();
    if (place->folder == nullptr) return write_new_file_atomically(path, bytes);
    return write_new_file_below(*place->folder, place->relative, bytes);
  }

  // The item's input named in its folder, opened once for the item: its reads, its name checks
  // and its output beside the input all go through that one descriptor. When the folder cannot
  // be opened, `error` is what reading the input fails with.
  struct ItemInput {
    std::shared_ptr<const OutputFolder> folder;
    InputFile file;
    std::optional<PipelineError> error;
  };
  ItemInput open_input(size_t position) const {
    ItemInput item;
    const std::string& input = inputs[position];
    const auto parent = paths::parent(input);
    const auto name = paths::file_name(input);
    if (!parent || parent->empty() || !name) {
      item.file = InputFile{AT_FDCWD, batch.files[position]};
      return item;
    }
    auto opened = OutputFolder::open_existing(*parent);
    if (!opened) {
      // The input cannot be read: it fails as its decoder would fail to open it.
      item.error = PipelineError::codec(std::move(opened).error().message);
      return item;
    }
    item.folder = std::make_shared<const OutputFolder>(std::move(*opened));
    item.file = InputFile{item.folder->fd(), *name};
    return item;
  }

  bool is_own(const Input& own, const FileId& id) const {
    return id == own.entry || id == own.target;
  }

  // Whether the file is one the batch still holds: a claimed name's, or an input other than
  // the item's own.
  bool holds_for_another(const Input& own, const FileId& id) const {
    for (auto [it, end] = claimed_ids.equal_range(id); it != end; ++it) {
      if (entry_id(it->second) == id) return true;
    }
    for (const Input& shared : shared_files) {
      if (shared.still_holds(id)) return true;
    }
    if (is_own(own, id)) return false;
    for (auto [it, end] = input_ids.equal_range(id); it != end; ++it) {
      if (input_files[it->second].still_holds(id)) return true;
    }
    return false;
  }

  // Whether the name is another item's: claimed by one, one of the inputs other than the
  // item's own file, or a file every item reads.
  bool belongs_to_another(const Input& own, const std::string& key,
                          const std::optional<FileId>& id) const {
    if (claimed_keys.count(key) > 0) return true;
    if (key != own.key && input_keys.count(key) > 0) return true;
    for (const Input& shared : shared_files) {
      if (shared.key == key) return true;
    }
    return id && holds_for_another(own, *id);
  }

  // The item's name under its policy, with `refused` (names found taken at publishing) passed
  // over too; names beside the input are looked at in `input_folder`. Called with the mutex
  // held.
  Claim choose(size_t position, const std::set<std::string>& refused,
               const OutputFolder* input_folder) {
    const Input& own = input_files[position];
    NameKeys keys;
    auto occupied = [&](const std::string& path) {
      const std::string key = keys.key(path);
      const auto id = lookup(path, input_folder);
      return id.has_value() || refused.count(key) > 0 || belongs_to_another(own, key, id);
    };
    Claim c;
    auto candidate =
        build_output_path(inputs[position], root, batch, static_cast<uint32_t>(position), occupied);
    if (!candidate) {
      c.error =
          PipelineError::other("no free output file name is left for " + batch.files[position]);
      return c;
    }
    c.path = std::move(*candidate);
    const std::string key = keys.key(c.path);
    const auto id = lookup(c.path, input_folder);
    switch (batch.conflict) {
      case ConflictPolicy::skip:
        if (id || belongs_to_another(own, key, id)) {
          c.skip = true;
          return c;
        }
        break;
      case ConflictPolicy::overwrite:
        if (belongs_to_another(own, key, id)) {
          c.error = PipelineError::other(
              "the output file " + c.path +
              " is also the output or the input of another file of this batch");
          return c;
        }
        break;
      case ConflictPolicy::append_number:
        break;
    }
    claimed_keys.insert(key);
    if (id) claimed_ids.emplace(*id, c.path);
    return c;
  }

  void record_written(const std::string& path, const OutputFolder* input_folder) {
    const auto id = lookup(path, input_folder);
    std::lock_guard lock(mutex);
    if (id) claimed_ids.emplace(*id, path);
  }
};

BatchOutputs::BatchOutputs(const BatchInput& batch, std::vector<std::string> inputs,
                           std::string root)
    : state_(std::make_unique<State>(batch, std::move(inputs), std::move(root))) {}

BatchOutputs::~BatchOutputs() = default;

Status BatchOutputs::make_folder(const Claim& claim) { return state_->make_folder(claim); }

BatchOutputs::Claim BatchOutputs::claim(size_t position) {
  // The folder is opened before the claim's lock: the lock only orders the names.
  State::ItemInput input = state_->open_input(position);
  Claim c;
  {
    std::lock_guard lock(state_->mutex);
    c = state_->choose(position, {}, input.folder.get());
  }
  if (input.error && !c.skip && !c.error) c.error = std::move(input.error);
  c.input_folder = std::move(input.folder);
  c.input = std::move(input.file);
  return c;
}

PResult<BatchOutputs::Published> BatchOutputs::publish(size_t position, const Claim& claim,
                                                       const std::vector<uint8_t>& bytes) {
  Published published{claim.path, false};
  const OutputFolder* input_folder = claim.input_folder.get();
  if (state_->batch.conflict == ConflictPolicy::overwrite) {
    if (auto written = state_->write(claim.path, input_folder, bytes); !written) {
      return std::move(written).error();
    }
    state_->record_written(claim.path, input_folder);
    return published;
  }
  // A name taken since the claim is never replaced: skip gives the item up, append-number
  // moves on to the next free number (the bytes stay the same: the extension is kept).
  std::set<std::string> refused;
  for (uint32_t attempt = 0; attempt <= kMaxNumberedName; ++attempt) {
    auto written = state_->write_new(published.path, input_folder, bytes);
    if (!written) return std::move(written).error();
    if (*written) {
      state_->record_written(published.path, input_folder);
      return published;
    }
    if (state_->batch.conflict == ConflictPolicy::skip) {
      published.skipped = true;
      return published;
    }
    refused.insert(NameKeys().key(published.path));
    Claim next;
    {
      std::lock_guard lock(state_->mutex);
      next = state_->choose(position, refused, input_folder);
    }
    if (next.error) return std::move(*next.error);
    published.path = std::move(next.path);
  }
  return PipelineError::other("no free output file name is left for " +
                              state_->batch.files[position]);
}

}  // namespace kiv
