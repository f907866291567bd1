// Fixture builders shared by the library's tests.
#include "fixtures.hpp"

#include <sys/resource.h>

#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kiv::test {

Image solid_rgba(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba) {
  Image img = *Image::create(width, height, PixelLayout::rgba8);
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    // The same bytes go into every pixel; a zero width or height skips the loop.
    for (int c = 0; c < 4; ++c) img.pixels.data()[i * 4 + c] = rgba[c];
  }
  return img;
}

Image solid_rgb(uint32_t width, uint32_t height, std::array<uint8_t, 3> rgb) {
  Image img = *Image::create(width, height, PixelLayout::rgb8);
  for (size_t i = 0; i < size_t{width} * height; ++i) {
    for (int c = 0; c < 3; ++c) img.pixels.data()[i * 3 + c] = rgb[c];
  }
  return img;
}

Image gradient(uint32_t width, uint32_t height, PixelLayout layout) {
  Image img = *Image::create(width, height, layout);
  const unsigned ch = channel_count(layout);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      for (unsigned c = 0; c < ch; ++c) {
        const size_t i = (size_t{y} * width + x) * ch + c;
        // Every layout shares v8 = (7x + 13y + 50c) mod 256, so layouts stay comparable: pixel (1,
        // 1), channel 2 gives 120, stored as 120, 30840 or 120/255.
        const unsigned v8 = (x * 7 + y * 13 + c * 50) & 0xff;
        switch (bytes_per_sample(layout)) {
          case 1:
            img.samples<uint8_t>()[i] = static_cast<uint8_t>(v8);
            break;
          case 2:
            img.samples<uint16_t>()[i] = static_cast<uint16_t>(v8 * 257);
            break;
          default:
            img.samples<float>()[i] = static_cast<float>(v8) / 255.0f;
            break;
        }
      }
    }
  }
  return img;
}

Image varied_rgba(uint32_t width, uint32_t height) {
  // Clears alpha at pixels 0, 3, 6 and so on in row-major order, so the pattern shifts between
  // rows when width is not a multiple of 3.
  Image image = gradient(width, height, PixelLayout::rgba8);
  // Some fully transparent pixels that still carry a colour.
  for (size_t i = 0; i < size_t{width} * height; i += 3) image.pixels.data()[i * 4 + 3] = 0;
  return image;
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-test-XXXXXX").string();
  // mkdtemp replaces XXXXXX in place and creates the folder, so the string's own buffer is passed.
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Owner rights are added back so folders a test locked can still be removed; errors land in ec,
  // so the destructor never throws.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::optional<std::string> corpus_root() {
  const char* root = std::getenv("KIV_CORPUS_DIR");
  // An empty KIV_CORPUS_DIR counts as unset.
  if (root == nullptr || *root == '\0') return std::nullopt;
  return std::string(root);
}

std::optional<std::string> corpus_file(const std::string& relative) {
  auto root = corpus_root();
  if (!root) return std::nullopt;
  std::string path = *root + "/" + relative;
  std::error_code ec;
  // An error while checking counts as absent.
  if (!std::filesystem::exists(path, ec)) return std::nullopt;
  return path;
}

void cap_address_space(uint64_t headroom) {
  long pages = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    // The first field of statm is the mapped size in pages, counted here as 4096 bytes each; a
    // failed read leaves 0, which makes the function exit.
    if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
    std::fclose(f);
  }
  const rlim_t limit = static_cast<rlim_t>(pages) * 4096 + headroom;
  // Soft and hard limits are equal, so without privileges the process cannot raise the cap again.
  const rlimit rl{limit, limit};
  if (pages == 0 || setrlimit(RLIMIT_AS, &rl) != 0) std::exit(2);
}

}  // namespace kiv::test
