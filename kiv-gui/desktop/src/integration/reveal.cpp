// Revealing a file or folder in the desktop's file manager.
#include <climits>
#include <cstdlib>
#include <filesystem>

#include "integration/text_rules.hpp"
#include "kiv/desktop/integration.hpp"

namespace kiv::desktop {

PlatformStatus reveal_in_explorer(const Platform& platform, const std::string& path) {
  namespace fs = std::filesystem;
  // No file name holds a NUL byte; the system would cut the path there and show another item.
  if (path.find('\0') != std::string::npos)
    return PlatformError{"경로가 존재하지 않습니다: " + path};
  std::error_code ec;
  fs::file_status st = fs::status(path, ec);
  if (ec || !fs::exists(st)) return PlatformError{"경로가 존재하지 않습니다: " + path};
  const bool is_folder = fs::is_directory(st);
  std::string canonical = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    canonical = real;
    std::free(real);
  }
  if (auto shown = platform.revealer->reveal(canonical, is_folder); !shown) {
    return PlatformError{"explorer 실행 실패: " + shown.error().text};
  }
  return {};
}

}  // namespace kiv::desktop
