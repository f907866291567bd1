// The path terms: one rule for file name, extension, stem and parent throughout the library.
#include "kiv/paths.hpp"

#include "base/utf8.hpp"

namespace kiv::paths {

namespace {

// Drops separators and "." components from the end: "a/b/./" -> "a/b"; "/" stays "/".
std::string_view trim_end(std::string_view p) {
  while (!p.empty()) {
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
  if (last.empty() || last == "..") return std::nullopt;
  return std::string(last);
}

std::optional<std::string> extension(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  size_t dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name->substr(dot + 1);
}

std::optional<std::string> stem(std::string_view path) {
  auto name = file_name(path);
  if (!name) return std::nullopt;
  size_t dot = name->rfind('.');
  if (dot == std::string::npos || dot == 0) return name;
  return name->substr(0, dot);
}

std::optional<std::string> parent(std::string_view path) {
  std::string_view p = trim_end(path);
  if (p.empty() || p == "/") return std::nullopt;
  size_t slash = p.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view rest = p.substr(0, slash);
  if (rest.empty()) return std::string("/");
  rest = trim_end(rest);
  // "./a" keeps its leading "." like any other relative parent would keep its folder.
  if (rest.empty()) return std::string(".");
  return std::string(rest);
}

std::string join(std::string_view base, std::string_view rel) {
  if (is_absolute(rel) || base.empty()) return std::string(rel);
  std::string out(base);
  if (!rel.empty()) {
    if (out.back() != '/') out += '/';
    out.append(rel);
  } else if (out.back() != '/') {
    out += '/';
  }
  return out;
}

bool is_valid_text(std::string_view text) { return detail::is_valid_utf8(text); }

}  // namespace kiv::paths
