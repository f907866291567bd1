// The path terms used throughout the library: file name, extension, stem, parent, joining,
// and the component-wise comparison of two paths.
// Paths are byte strings (UTF-8 on this platform); "/" is the only separator and a backslash is
// an ordinary character of a name.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv::paths {

// The last component when it is an ordinary name (trailing separators and "." steps ignored);
// nothing for a path that ends in a root or "..", is "." or is empty.
std::optional<std::string> file_name(std::string_view path);
// The text after the last dot of the file name, unless that dot is the name's first character;
// a name ending in a dot has an empty extension; "..", "name" and ".hidden" have none.
std::optional<std::string> extension(std::string_view path);
// The file name without its last dot and extension (the whole name when there is none).
std::optional<std::string> stem(std::string_view path);
// The folder holding the last component: "" for a bare name (and for "." or ".."), "/" for a
// name right under the root, nothing for the root itself or an empty path.
std::optional<std::string> parent(std::string_view path);
// base joined with rel; an absolute rel replaces base; an empty base gives rel; an empty rel
// adds a separator to a base that does not end in one.
std::string join(std::string_view base, std::string_view rel);
bool is_absolute(std::string_view path);
// Whether the bytes are valid UTF-8 (a name "is valid text").
bool is_valid_text(std::string_view text);

// The path's components, as views into it: "/" for the root, "." only as a leading step,
// "..", and the names. Empty components and inner "." steps are dropped, so "a//./b/" and
// "a/b" have the same components.
std::vector<std::string_view> components(std::string_view path);
// The rest of path after base's leading components (compared exactly, letter case included),
// as path's own text without leading or trailing separators; "" when they are the same path;
// nothing when path does not lie under base. Every path lies under the empty path.
std::optional<std::string> relative_to(std::string_view path, std::string_view base);
// Whether base's components are the leading components of path.
bool lies_under(std::string_view path, std::string_view base);

}  // namespace kiv::paths
