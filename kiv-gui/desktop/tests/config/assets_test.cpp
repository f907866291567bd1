// The embedded asset set against the files of the UI build folder.
#include "config/assets.hpp"

#include <brotli/encode.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace fs = std::filesystem;
using namespace kiv::desktop::config;

namespace {

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened yields an empty string, which then fails the comparison.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST(EmbeddedAssets, EveryFileDecompressesToTheBytesOfTheBuildFolder) {
  const fs::path dist = KIV_DIST_DIR;
  std::set<std::string> on_disk;
  for (const auto& e : fs::recursive_directory_iterator(dist))
    if (e.is_regular_file()) on_disk.insert("/" + fs::relative(e.path(), dist).generic_string());

  UiAssetSet assets = embedded_assets();
  std::set<std::string> embedded;
  for (const EmbeddedFile& f : assets.files()) {
    embedded.insert(std::string(f.path));
    auto bytes = assets.read(f.path);
    ASSERT_TRUE(bytes.has_value()) << f.path;
    // substr(1) drops the leading slash; appending an absolute path to dist would replace dist
    // entirely.
    EXPECT_EQ(*bytes, read_file(dist / std::string(f.path).substr(1))) << f.path;
    // Each file's compressed form must be smaller than its original size.
    EXPECT_LT(f.brotli.size(), f.size) << f.path;
  }
  // Set equality: no build file is missing from the embedded set and no extra file is embedded.
  EXPECT_EQ(embedded, on_disk);
}

TEST(EmbeddedAssets, ThePageNamesTheOneScriptAndTheOneStyleSheet) {
  UiAssetSet assets = embedded_assets();
  // Exactly three files: the page, one script and one style sheet.
  ASSERT_EQ(assets.files().size(), 3u);
  std::string script, sheet;
  for (const EmbeddedFile& f : assets.files()) {
    if (f.path.ends_with(".js")) script = f.path;
    if (f.path.ends_with(".css")) sheet = f.path;
  }
  ASSERT_FALSE(script.empty());
  ASSERT_FALSE(sheet.empty());
  std::string page = *assets.read("/index.html");
  EXPECT_NE(page.find("<script type=\"module\" crossorigin src=\"" + script + "\"></script>"),
            std::string::npos);
  EXPECT_NE(page.find("<link rel=\"stylesheet\" crossorigin href=\"" + sheet + "\">"),
            std::string::npos);
  EXPECT_NE(page.find("<html lang=\"ko\">"), std::string::npos);
}

// The built page's policy names its inline theme script and style by hashes taken from the
// page itself, so whatever the UI build puts inline is allowed, and nothing else is.
TEST(EmbeddedAssets, ThePagePolicyHashesItsInlineScriptAndStyle) {
  UiAssetSet assets = embedded_assets();
  const EmbeddedFile* page = assets.find("/index.html");
  ASSERT_NE(page, nullptr);
  const std::string text = *assets.read("/index.html");
  // The hash of an inline element's text, worked out here from the page as served.
  const auto hash_of = [&](const std::string& open, const std::string& close) {
    const size_t start = text.find(open);
    if (start == std::string::npos) return std::string();
    const size_t from = start + open.size(), end = text.find(close, from);
    const std::string inner = text.substr(from, end - from);
    GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
    g_checksum_update(sum, reinterpret_cast<const guchar*>(inner.data()),
                      static_cast<gssize>(inner.size()));
    // A SHA-256 digest is 32 bytes; size goes in as the buffer size and comes back as the number
    // of bytes written.
    guint8 digest[32];
    gsize size = sizeof digest;
    g_checksum_get_digest(sum, digest, &size);
    g_checksum_free(sum);
    gchar* base64 = g_base64_encode(digest, size);
    std::string out = "'sha256-" + std::string(base64) + "'";
    g_free(base64);
    return out;
  };
  ASSERT_NE(text.find("<script>"), std::string::npos);
  ASSERT_NE(text.find("<style>"), std::string::npos);
  EXPECT_EQ(page->inline_script_hashes, hash_of("<script>", "</script>"));
  EXPECT_EQ(page->inline_style_hashes, hash_of("<style>", "</style>"));
  for (const EmbeddedFile& f : assets.files()) {
    // Only the page may carry inline script hashes.
    if (&f != page) {
      EXPECT_TRUE(f.inline_script_hashes.empty()) << f.path;
    }
  }
  const std::string policy = content_security_policy(*page);
  EXPECT_EQ(policy, "default-src 'none'; script-src 'self' " +
                        std::string(page->inline_script_hashes) + "; style-src 'self' " +
                        std::string(page->inline_style_hashes) +
                        "; img-src 'self' data:; font-src 'self'; connect-src 'self'; "
                        "base-uri 'none'; form-action 'none'; frame-ancestors 'none'");
  // A file with no hashes: its script-src and style-src end right after 'self', with no trailing
  // space.
  EmbeddedFile plain{"/a.html", {}, 0, "", ""};
  EXPECT_EQ(content_security_policy(plain).substr(0, 55),
            "default-src 'none'; script-src 'self'; style-src 'self'");
}

TEST(EmbeddedAssets, PathsMatchExactly) {
  UiAssetSet assets = embedded_assets();
  EXPECT_TRUE(assets.read("/index.html").has_value());
  // Paths match exactly: there is no case folding, no added or removed slash, no dropping of a
  // query, and ".." is not resolved.
  for (const char* miss : {"index.html", "/INDEX.HTML", "/index.html/", "/index.html?x=1", "/", "",
                           "/../index.html", "/assets"})
    EXPECT_FALSE(assets.read(miss).has_value()) << miss;
}

TEST(EmbeddedAssets, DamagedStreamOrWrongSizeGivesNothing) {
  const std::string text = "a page a page a page a page";
  // The buffer is sized for the worst case, and n goes in as its size and comes back as the
  // compressed length.
  std::vector<uint8_t> z(BrotliEncoderMaxCompressedSize(text.size()));
  size_t n = z.size();
  ASSERT_TRUE(BrotliEncoderCompress(11, 22, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &n, z.data()));
  z.resize(n);
  EXPECT_EQ(brotli_decompress(z, text.size()), text);
  // The expected size must be exact: one byte fewer or one more gives nothing.
  EXPECT_FALSE(brotli_decompress(z, text.size() - 1).has_value());
  EXPECT_FALSE(brotli_decompress(z, text.size() + 1).has_value());
  // A stream cut in half gives nothing.
  std::vector<uint8_t> cut(z.begin(), z.begin() + static_cast<long>(z.size() / 2));
  EXPECT_FALSE(brotli_decompress(cut, text.size()).has_value());
  std::vector<uint8_t> junk = {0xff, 0xff, 0xff, 0xff};
  EXPECT_FALSE(brotli_decompress(junk, 4).has_value());
}

TEST(EmbeddedAssets, ContentTypeFollowsTheExtension) {
  // The extension is taken from the last path segment and matched without regard to case:
  // "/a/B.PNG" is a PNG, while ".tar.gz", a bare dotfile and a dot only in a folder name fall back
  // to octet-stream.
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-abc.js", "text/javascript"},
      {"/assets/index-abc.css", "text/css"},
      {"/a/B.PNG", "image/png"},
      {"/icon.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/noext", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/dir.js/file", "application/octet-stream"},
  };
  for (auto [path, type] : cases) EXPECT_EQ(content_type_for(path), type) << path;
}
