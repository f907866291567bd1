// The path terms used throughout the library: file name, extension, stem, parent, joining.
// Paths are byte strings (UTF-8 on this platform); "/" is the only separator.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kiv::paths {

// The last component when it is an ordinary name (trailing separators ignored); nothing for a
// path that ends in a root, ".", ".." or is empty.
std::optional<std::string> file_name(std::string_view path);
// The text after the last dot of the file name, unless that dot is the name's first character;
// a name ending in a dot has an empty extension; "..", "name" and ".hidden" have none.
std::optional<std::string> extension(std::string_view path);
// The file name without its last dot and extension (the whole name when there is none).
std::optional<std::string> stem(std::string_view path);
// The folder holding the last component: "" for a bare name, nothing for a root or empty path.
std::optional<std::string> parent(std::string_view path);
// base joined with rel; an absolute rel replaces base; an empty base gives rel.
std::string join(std::string_view base, std::string_view rel);
bool is_absolute(std::string_view path);
// Whether the bytes are valid UTF-8 (a name "is valid text").
bool is_valid_text(std::string_view text);

}  // namespace kiv::paths
