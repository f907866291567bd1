// Output naming of batch items: folder, name by the naming mode, extension by the format, and a
// free numbered name when the collision policy asks for one.
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "kiv/batch.hpp"
#include "kiv/formats.hpp"
#include "kiv/paths.hpp"

namespace kiv {

namespace {

// The zero-padding width is a 16-bit quantity; wider requests are clamped.
constexpr uint32_t kMaxPadding = 65535;
// append-number tries "{stem} (1).{ext}" up to this number.
constexpr uint32_t kMaxNumberedName = 9999;

// Whether the path names something whose metadata can be read (links followed). A path holding
// a NUL byte names nothing.
bool path_exists(const std::string& path) {
  if (path.find('\0') != std::string::npos) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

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
  return build_output_path(input, root, batch, index, path_exists);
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
      name = stem + name_part(batch.suffix.value_or("_resized")) + "." + ext;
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

}  // namespace kiv
