// Compresses every file of the UI build folder with Brotli and writes them as the C++ source of
// the embedded asset set; optionally also the Content-Security-Policy of each page as the
// program serves it, as a JSON object by path (read by the browser tests' server).
#include <brotli/encode.h>
#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "config/assets.hpp"

namespace fs = std::filesystem;

namespace {

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> compress(const std::string& data) {
  std::vector<uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
  size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size, out.data())) {
    std::fprintf(stderr, "embed_assets: brotli failed\n");
    std::exit(1);
  }
  out.resize(size);
  return out;
}

std::string cpp_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// The Content-Security-Policy sources of the inline elements `tag` ("script" or "style") of an
// HTML page: 'sha256-' and the base64 of each element's text as it stands in the built file.
// Elements that name an external file (src=) are loaded as files, not hashed.
std::string inline_hashes(const std::string& html, const std::string& tag) {
  std::string out;
  const std::string open = "<" + tag, close = "</" + tag + ">";
  for (size_t at = html.find(open); at != std::string::npos; at = html.find(open, at + 1)) {
    const size_t tag_end = html.find('>', at);
    if (tag_end == std::string::npos) break;
    const std::string attributes = html.substr(at + open.size(), tag_end - at - open.size());
    if (!attributes.empty() && attributes[0] != ' ' && attributes[0] != '>') continue;
    const size_t end = html.find(close, tag_end);
    if (end == std::string::npos) break;
    if (attributes.find(" src=") != std::string::npos) continue;
    const std::string text = html.substr(tag_end + 1, end - tag_end - 1);
    guint8 digest[32];
    gsize digest_size = sizeof digest;
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(text.data()),
                      static_cast<gssize>(text.size()));
    g_checksum_get_digest(sum, digest, &digest_size);
    g_checksum_free(sum);
    gchar* base64 = g_base64_encode(digest, digest_size);
    out += (out.empty() ? "'sha256-" : " 'sha256-") + std::string(base64) + "'";
    g_free(base64);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: embed_assets DIST_DIR OUT.cpp [OUT_POLICY.json]\n");
    return 2;
  }
  fs::path dist = argv[1];
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dist, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    if (it->is_regular_file()) {
      // Appended, not "/" + string: GCC 12 warns (-Wrestrict) about the latter.
      std::string path(1, '/');
      path.append(fs::relative(it->path(), dist).generic_string());
      paths.push_back(std::move(path));
    }
  if (ec || std::find(paths.begin(), paths.end(), "/index.html") == paths.end()) {
    std::fprintf(stderr, "embed_assets: %s holds no index.html (run the UI build first)\n",
                 argv[1]);
    return 1;
  }
  std::sort(paths.begin(), paths.end());

  std::ostringstream arrays, table, policies;
  for (size_t i = 0; i < paths.size(); ++i) {
    std::string data = read_all(dist / paths[i].substr(1));
    std::vector<uint8_t> z = compress(data);
    arrays << "const uint8_t kFile" << i << "[] = {";
    for (size_t j = 0; j < z.size(); ++j)
      arrays << (j % 24 == 0 ? "\n" : "") << static_cast<int>(z[j]) << ",";
    arrays << "\n};\n";
    table << "    {" << cpp_string(paths[i]) << ", kFile" << i << ", " << data.size();
    const bool page = paths[i].ends_with(".html");
    const std::string scripts = page ? inline_hashes(data, "script") : "";
    const std::string styles = page ? inline_hashes(data, "style") : "";
    table << ", " << cpp_string(scripts) << ", " << cpp_string(styles) << "},\n";
    if (page) {
      // The policy holds no control characters: escaping quotes and backslashes makes it JSON.
      const kiv::desktop::config::EmbeddedFile file{paths[i], {}, data.size(), scripts, styles};
      policies << (policies.tellp() > 0 ? ",\n  " : "  ") << cpp_string(paths[i]) << ": "
               << cpp_string(kiv::desktop::config::content_security_policy(file));
    }
  }
  if (argc == 4) {
    std::ofstream policy_out(argv[3], std::ios::binary);
    policy_out << "{\n" << policies.str() << "\n}\n";
    if (!policy_out.flush()) return 1;
  }

  std::ofstream out(argv[2], std::ios::binary);
  out << "// Generated by embed_assets from the UI build; do not edit.\n"
         "#include \"config/assets.hpp\"\n\n"
         "namespace kiv::desktop::config {\nnamespace {\n"
      << arrays.str() << "const EmbeddedFile kFiles[] = {\n"
      << table.str() << "};\n}  // namespace\n\n"
      << "UiAssetSet embedded_assets() { return UiAssetSet(kFiles); }\n\n"
      << "}  // namespace kiv::desktop::config\n";
  return out.flush() ? 0 : 1;
}
