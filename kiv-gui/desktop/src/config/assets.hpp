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

// The content type named by the path's extension; "application/octet-stream" when unknown.
std::string_view content_type_for(std::string_view path);

// Decompresses one Brotli stream of exactly expected_size bytes; nothing when it is damaged.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> data, size_t expected_size);

// The asset set generated from kiv-gui/dist at build time.
UiAssetSet embedded_assets();

}  // namespace kiv::desktop::config
