// One input file through the file thumbnail's path (decode at the real decoding limit, reduce,
// encode), as the file list asks for it. The first byte chooses the input's extension, as in the
// pipeline target (data[0] % 6); the rest is the file. Small files that declare large images are
// what this target is for: run it under -rss_limit_mb so that one costing far more memory than
// its decoded image is a finding. Build the library with -fsanitize=fuzzer-no-link (and the
// sanitizers).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kiv/pipeline.hpp"

namespace {

const char* const kInputExt[] = {"jpg", "png", "webp", "gif", "bmp", "tif"};

const std::string& scratch() {
  static const std::string dir = [] {
    const char* base = std::getenv("KIV_FUZZ_SCRATCH");
    std::string d = std::string(base != nullptr ? base : "/dev/shm") + "/kiv-thumbnail-fuzz-" +
                    std::to_string(::getpid());
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = scratch() + "/in." + kInputExt[data[0] % 6];
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
  } else {
    return 0;
  }
  (void)kiv::file_thumbnail_data_url(path, 64);
  std::remove(path.c_str());
  return 0;
}
