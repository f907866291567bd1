// The path terms: one rule for file name, extension, stem and parent throughout the library.
#include "kiv/paths.hpp"

#include <cstddef>

#include "base/utf8.hpp"

namespace kiv::paths {

namespace {

// Drops separators and "." steps from the end: "a/b/./" -> "a/b"; "/" stays "/"; a path made
// only of "." steps becomes empty.
std::string_view trim_end(std::string_view p) {
  // For example, "a/b/./" loses its "/" and becomes "a/b/.". It then becomes "a/b/" and finally
  // "a/b". Similarly "./." becomes "./", then ".", then empty.
  while (!p.empty()) {
    // The size test keeps a lone "/", so the root is never trimmed away.
    if (p.size() > 1 && p.back() == '/') {
      p.remove_suffix(1);
    } else if (p == ".") {
      return {};
    } else if (p.size() >= 2 && p.ends_with("/.")) {
      p.remove_suffix(1);
    } else {
      break;
    }
  }
  return p;
}

}  // namespace

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::optional<std::string> file_name(std::string_view path) {
  std::string_view p = trim_end(path);
  if (p.empty() || p == "/") return std::nullopt;
  size_t slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  // A final ".." names a step up, not a file.
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

std::optional<std::string> extension(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  size_t dot = name->rfind('.');
  // A leading dot, as in ".profile", starts the name rather than an extension. "a.tar.gz" gives
  // "gz", and "a." gives an empty extension.
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::optional<std::string> stem(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  size_t dot = name->rfind('.');
  // "a.tar.gz" gives "a.tar". Names without an extension are their own stem.
  if (dot == std::string::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::optional<std::string> parent(std::string_view path) {
  if (path.empty()) return std::nullopt;
  std::string_view p = trim_end(path);
  // Only "." steps: the current folder's step, whose parent is the empty path like a bare name's.
  if (p.empty()) return std::string();
  if (p == "/") return std::nullopt;
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view rest = p.substr(0, slash);
  // "/a" has the root as its parent.
  if (rest.empty()) return std::string("/");
  // Trimming again turns "a/./b" into "a" rather than "a/.".
  rest = trim_end(rest);
  // "./a" keeps its leading "." like any other relative parent keeps its folder.
  if (rest.empty()) return std::string(".");
  return std::string(rest);
}

std::string join(std::string_view base, std::string_view rel) {
  // An absolute rel replaces the base. A separator is added only when base lacks one, so "a/" and
  // "a" both join "b" as "a/b".
  if (is_absolute(rel) || base.empty()) return std::string(rel);
  std::string out(base);
  if (out.back() != '/') out += '/';
  out.append(rel);
  return out;
}

bool is_valid_text(std::string_view text) { return base::detail::is_valid_utf8(text); }

// "/a//./b" gives "/", "a", "b": empty and "." steps drop out, while ".." stays. A leading "." is
// kept as its own component, so "./a" and "a" differ.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  size_t i = 0;
  if (is_absolute(path)) {
    out.push_back(path.substr(0, 1));
    i = 1;
  } else if (path == "." || path.starts_with("./")) {
    out.push_back(path.substr(0, 1));
    i = 1;
  }
  while (i < path.size()) {
    size_t end = path.find('/', i);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(i, end - i);
    if (!part.empty() && part != ".") out.push_back(part);
    i = end + 1;
  }
  return out;
}

std::optional<std::string> relative_to(std::string_view path, std::string_view base) {
  const auto whole = components(path);
  const auto lead = components(base);
  // The match is by whole components, so "/ab" does not lie under "/a".
  if (lead.size() > whole.size()) return std::nullopt;
  for (size_t k = 0; k < lead.size(); ++k) {
    if (whole[k] != lead[k]) return std::nullopt;
  }
  // A path equal to its base gives the empty string.
  if (lead.size() == whole.size()) return std::string();
  // The components are views into path, so their offset keeps the rest in its written spelling.
  // For example, "/a/b/c/" under "/a" gives "b/c".
  auto start = static_cast<size_t>(whole[lead.size()].data() - path.data());
  return std::string(trim_end(path.substr(start)));
}

bool lies_under(std::string_view path, std::string_view base) {
  // A path counts as lying under itself.
  return relative_to(path, base).has_value();
}

}  // namespace kiv::paths
