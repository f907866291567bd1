// User presets as one pretty JSON file each in the "presets" folder of the configuration folder.
#include "backend/preset_store.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kiv/error.hpp"
#include "kiv/file_output.hpp"
#include "kiv/option_readers.hpp"
#include "kiv/paths.hpp"
#include "kiv/presets.hpp"
#include "kiv/utf8.hpp"

namespace kiv::desktop {

namespace fs = std::filesystem;

namespace {

PlatformError os_error(int error_number) { return {os_error_text(error_number)}; }

uint32_t fnv1a32(std::string_view text) {
  uint32_t h = 2166136261u;
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

std::string presets_dir_of(const std::string& config) { return paths::join(config, "presets"); }

std::optional<std::string> read_small_file(const fs::path& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  auto size = fs::file_size(path, ec);
  if (ec || size > kMaxPresetFileBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

}  // namespace

PlatformResult<std::string> app_config_dir(const Platform& platform) {
  auto roaming = platform.folders->roaming_app_data_dir();
  if (!roaming) return PlatformError{"unable to resolve config_dir"};
  return paths::join(*roaming, "kiv");
}

std::string sanitize_preset_name(std::string_view name) {
  if (name.empty()) return "preset";
  std::string out;
  bool changed = false;
  for (size_t i = 0; i < name.size();) {
    const char c = name[i];
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_';
    if (keep) {
      out += c;
      ++i;
      continue;
    }
    // One '_' per character, however many bytes it takes (an invalid byte counts as one).
    auto decoded = kiv::decode_utf8(name, i);
    i += decoded ? decoded->second : 1;
    out += '_';
    changed = true;
  }
  if (changed) {
    char hash[16];
    std::snprintf(hash, sizeof hash, "-%08x", fnv1a32(name));
    out += hash;
  }
  return out;
}

PlatformResult<AppDirs> get_app_dirs(const Platform& platform) {
  auto config = app_config_dir(platform);
  if (!config) return std::move(config).error();
  AppDirs dirs{*config, presets_dir_of(*config), paths::join(*config, "logs")};
  std::error_code ec;
  fs::create_directories(dirs.presets_dir, ec);  // failures are ignored: the paths still answer
  fs::create_directories(dirs.log_dir, ec);
  return dirs;
}

PlatformResult<std::string> save_user_preset(const Platform& platform, const Preset& preset) {
  auto config = app_config_dir(platform);
  if (!config) return std::move(config).error();
  const std::string dir = presets_dir_of(*config);
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return PlatformError{os_error_text(ec.value())};
  const std::string path = paths::join(dir, sanitize_preset_name(preset.name) + ".json");
  if (auto written = write_text_file_atomically(path, preset_to_pretty_json(preset)); !written) {
    return PlatformError{written.error().message};
  }
  return path;
}

PlatformResult<std::string> list_user_presets(const Platform& platform) {
  auto config = app_config_dir(platform);
  if (!config) return std::move(config).error();
  const std::string dir = presets_dir_of(*config);
  std::error_code ec;
  std::vector<Preset> presets;
  const fs::file_status st = fs::status(dir, ec);
  if (ec || !fs::exists(st)) return presets_to_compact_json(presets);
  fs::directory_iterator it(dir, ec);
  if (ec) return PlatformError{os_error_text(ec.value())};
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (paths::extension(name) != std::optional<std::string>("json")) continue;
    auto text = read_small_file(it->path());
    if (!text || !kiv::is_valid_utf8(*text)) continue;
    auto preset = preset_from_text(*text);
    if (!preset) continue;
    presets.push_back(std::move(preset).value());
  }
  std::stable_sort(presets.begin(), presets.end(),
                   [](const Preset& a, const Preset& b) { return a.name < b.name; });
  return presets_to_compact_json(presets);
}

PlatformStatus delete_user_preset(const Platform& platform, std::string_view name) {
  auto config = app_config_dir(platform);
  if (!config) return std::move(config).error();
  const std::string path =
      paths::join(presets_dir_of(*config), sanitize_preset_name(name) + ".json");
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return {};
  if (::unlink(path.c_str()) != 0) return os_error(errno);
  return {};
}

}  // namespace kiv::desktop
