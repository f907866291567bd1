// Fixture builders shared by the library's tests: small images made in code and temp folders.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "kiv/image.hpp"

namespace kiv::test {

// A width x height RGBA8 image of one colour.
Image solid_rgba(uint32_t width, uint32_t height, std::array<uint8_t, 4> rgba);
// A width x height RGB8 image of one colour.
Image solid_rgb(uint32_t width, uint32_t height, std::array<uint8_t, 3> rgb);
// An image of any layout whose sample at (x, y, c) is a simple function of x, y and c.
Image gradient(uint32_t width, uint32_t height, PixelLayout layout);
// The RGBA8 gradient with every third pixel fully transparent, its colour still stored.
Image varied_rgba(uint32_t width, uint32_t height);

// The four samples of pixel (x, y) of an RGBA8 image, as ints for readable comparisons.
inline std::array<int, 4> rgba_at(const Image& img, uint32_t x, uint32_t y) {
  const uint8_t* p = img.row(y) + size_t{x} * 4;
  return {p[0], p[1], p[2], p[3]};
}

// An image's pixel bytes, as a string and as a byte list, for exact comparisons.
inline std::string bytes_of(const Image& img) {
  return std::string(reinterpret_cast<const char*>(img.pixels.data()), img.pixels.size());
}
inline std::vector<uint8_t> pixels_of(const Image& img) {
  return std::vector<uint8_t>(img.pixels.data(), img.pixels.data() + img.pixels.size());
}

// Whether two images have the same size, layout and pixel bytes.
inline bool same_pixels(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.layout == b.layout &&
         a.pixels.size() == b.pixels.size() &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

// A fresh folder under the system's temp folder, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

void write_bytes(const std::string& path, const std::string& bytes);
std::string read_bytes(const std::string& path);

// The real-image corpus: Debian packages unpacked with dpkg -x into the folder named by
// KIV_CORPUS_DIR (scripts/test fetches them). corpus_root is nothing when no folder is named;
// corpus_file (a file or a folder in it) is nothing when no folder is named or it is absent.
std::optional<std::string> corpus_root();
std::optional<std::string> corpus_file(const std::string& relative);

// Caps this process's address space at what it maps now plus headroom bytes, for tests of
// allocation failures (run them in a child process); exits with code 2 when it cannot.
void cap_address_space(uint64_t headroom);

}  // namespace kiv::test
