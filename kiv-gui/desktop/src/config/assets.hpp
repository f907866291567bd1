// The embedded UI files: Brotli streams compiled into the program, served decompressed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv::desktop::config {

struct EmbeddedFile {
  std::string_view path;  // "/index.html", "/assets/index-<tag>.js", ...
  std::span<const uint8_t> brotli;
  size_t size = 0;  // decompressed length
  // An HTML page's inline scripts and styles as policy sources ('sha256-...', space between),
  // taken from the built page when it was embedded.
  std::string_view inline_script_hashes;
  std::string_view inline_style_hashes;
};

class UiAssetSet {
 public:
  UiAssetSet() = default;
  explicit UiAssetSet(std::span<const EmbeddedFile> files) : files_(files) {}

  // The file at exactly this path, or nullptr.
  const EmbeddedFile* find(std::string_view path) const noexcept;
  // The decompressed bytes, or nothing when the path is not in the table (or its stream is
  // damaged, which a build cannot produce).
  std::optional<std::string> read(std::string_view path) const;

  std::span<const EmbeddedFile> files() const noexcept { return files_; }

 private:
  std::span<const EmbeddedFile> files_;
};

// The Content-Security-Policy a page is served with: scripts, styles, fonts and images of the
// program's own files (images also as data: URLs), the page's inline scripts and styles by
// their hashes, connections only to its own files; nothing from another host, no frames, no
// objects, no workers, no <base> and no form targets.
std::string content_security_policy(const EmbeddedFile& page);

// The content type named by the path's extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// Decompresses one Brotli stream of exactly expected_size bytes; nothing when it is damaged.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> data, size_t expected_size);

// The asset set generated from kiv-gui/dist at build time.
UiAssetSet embedded_assets();

}  // namespace kiv::desktop::config
