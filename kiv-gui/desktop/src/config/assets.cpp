// Lookup and decompression of the embedded UI files.
#include "config/assets.hpp"

#include <brotli/decode.h>

namespace kiv::desktop::config {

// A linear scan with exact, case-sensitive comparison; the first match wins.
const EmbeddedFile* UiAssetSet::find(std::string_view path) const noexcept {
  for (const EmbeddedFile& f : files_)
    if (f.path == path) return &f;
  return nullptr;
}

// nullopt both for an unknown path and for failed decompression, so the caller cannot tell the two
// apart.
std::optional<std::string> UiAssetSet::read(std::string_view path) const {
  const EmbeddedFile* f = find(path);
  if (!f) return std::nullopt;
  return brotli_decompress(f->brotli, f->size);
}

// out_size goes in as the buffer's capacity and comes back as the number of bytes written.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> data, size_t expected_size) {
  std::string out(expected_size, '\0');
  size_t out_size = expected_size;
  // One extra byte of room would let a longer stream show up as a size mismatch; with exactly
  // the recorded size, a stream that wants more fails as "needs more output".
  auto result = BrotliDecoderDecompress(data.size(), data.data(), &out_size,
                                        reinterpret_cast<uint8_t*>(out.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || out_size != expected_size) return std::nullopt;
  return out;
}

// Scripts and styles come only from the origin plus the page's inline hashes, which are appended
// verbatim after a space; empty hashes leave just 'self'. Everything not listed is denied by
// default-src 'none'.
std::string content_security_policy(const EmbeddedFile& page) {
  const auto with = [](std::string_view sources, std::string_view hashes) {
    std::string out(sources);
    if (!hashes.empty()) out.append(" ").append(hashes);
    return out;
  };
  return "default-src 'none'; script-src " + with("'self'", page.inline_script_hashes) +
         "; style-src " + with("'self'", page.inline_style_hashes) +
         "; img-src 'self' data:; font-src 'self'; connect-src 'self'; base-uri 'none'; "
         "form-action 'none'; frame-ancestors 'none'";
}

// The extension is taken after the last '.' of the last path segment and ASCII-lowercased:
// "INDEX.HTML" gives text/html, and "a.tar.gz" gives "gz", which is unlisted and so octet-stream.
// No dot, or a leading dot as in ".hidden", gives octet-stream too.
std::string_view content_type_for(std::string_view path) {
  size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  std::string ext(name.substr(dot + 1));
  for (char& c : ext)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  struct Entry {
    const char* ext;
    const char* type;
  };
  static constexpr Entry kTypes[] = {
      {"html", "text/html"},
      {"htm", "text/html"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"css", "text/css"},
      {"json", "application/json"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/vnd.microsoft.icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"wasm", "application/wasm"},
      {"txt", "text/plain"},
      {"map", "application/json"},
  };
  // The first matching entry wins; anything unlisted falls through to the generic binary type.
  for (const Entry& e : kTypes)
    if (ext == e.ext) return e.type;
  return "application/octet-stream";
}

}  // namespace kiv::desktop::config
