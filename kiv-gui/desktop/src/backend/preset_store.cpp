// User presets as one pretty JSON file each in the "presets" folder of the configuration folder.
#include "backend/preset_store.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "kiv/error.hpp"
#include "kiv/file_input.hpp"
#include "kiv/file_output.hpp"
#include "kiv/option_readers.hpp"
#include "kiv/paths.hpp"
#include "kiv/presets.hpp"
#include "kiv/utf8.hpp"

namespace kiv::desktop::backend {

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

// The preset a file holds; a file that cannot be read as one holds none.
// Only a regular file is read, none larger than a preset file may be: a link to one is followed
// (dotfile managers keep configuration as links), while a FIFO that would hold the command or a
// device, named or linked to, is refused.
std::optional<Preset> preset_in_file(const fs::path& path) {
  auto text = read_small_file(path.string(), kMaxPresetFileBytes, FinalLink::follow);
  if (!text || !kiv::is_valid_utf8(*text)) return std::nullopt;
  auto preset = preset_from_text(*text);
  if (!preset) return std::nullopt;
  return std::move(preset).value();
}

// A preset's file is "{stem}.json", the stem being its sanitised name; when that file holds a
// preset of another name (two names with one stem), the next free of "{stem}-2.json",
// "{stem}-3.json", ... instead. Slot 1 is the plain name.
std::string preset_file_name(const std::string& stem, unsigned slot) {
  return slot == 1 ? stem + ".json" : stem + "-" + std::to_string(slot) + ".json";
}

// The slot of a file name among a stem's file names, or nothing.
std::optional<unsigned> preset_file_slot(std::string_view file, std::string_view stem) {
  constexpr std::string_view kExtension = ".json";
  if (!file.starts_with(stem) || !file.ends_with(kExtension)) return std::nullopt;
  std::string_view rest = file.substr(stem.size());
  if (rest.size() < kExtension.size()) return std::nullopt;
  rest.remove_suffix(kExtension.size());
  if (rest.empty()) return 1;
  if (rest.size() < 2 || rest.size() > 10 || rest[0] != '-' || rest[1] == '0') return std::nullopt;
  uint64_t slot = 0;
  for (char c : rest.substr(1)) {
    if (c < '0' || c > '9') return std::nullopt;
    slot = slot * 10 + static_cast<uint64_t>(c - '0');
  }
  if (slot < 2 || slot > UINT32_MAX) return std::nullopt;
  return static_cast<unsigned>(slot);
}

// Calls visit(path, slot) for each file of the presets folder that is one of the stem's file
// names; false when the folder cannot be listed (error_number set).
template <typename Visit>
bool for_each_preset_file(const std::string& dir, const std::string& stem, int& error_number,
                          Visit&& visit) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    error_number = ec.value();
    return false;
  }
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (auto slot = preset_file_slot(it->path().filename().string(), stem)) {
      visit(it->path(), *slot);
    }
  }
  return true;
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
  // The file that already holds this name, else the first of the stem's file names that holds
  // no preset of another name (a file that holds no preset at all is replaced as before).
  const std::string stem = sanitize_preset_name(preset.name);
  std::optional<unsigned> own;
  std::vector<unsigned> taken;
  int error_number = 0;
  if (!for_each_preset_file(dir, stem, error_number, [&](const fs::path& file, unsigned slot) {
        auto held = preset_in_file(file);
        if (!held) return;
        if (held->name != preset.name) {
          taken.push_back(slot);
        } else if (!own || slot < *own) {
          own = slot;
        }
      })) {
    return os_error(error_number);
  }
  unsigned slot = 1;
  if (own) {
    slot = *own;
  } else {
    while (std::find(taken.begin(), taken.end(), slot) != taken.end()) ++slot;
  }
  const std::string path = paths::join(dir, preset_file_name(stem, slot));
  // A file the list would pass over is no saved preset.
  const std::string text = preset_to_pretty_json(preset);
  if (text.size() > kMaxPresetFileBytes) {
    return PlatformError{"the preset file would be larger than the " +
                         std::to_string(kMaxPresetFileBytes >> 20) + " MiB limit"};
  }
  if (auto written = write_text_file_atomically(path, text); !written) {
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
    if (auto preset = preset_in_file(it->path())) presets.push_back(std::move(*preset));
  }
  std::stable_sort(presets.begin(), presets.end(),
                   [](const Preset& a, const Preset& b) { return a.name < b.name; });
  return presets_to_compact_json(presets);
}

PlatformStatus delete_user_preset(const Platform& platform, std::string_view name) {
  auto config = app_config_dir(platform);
  if (!config) return std::move(config).error();
  const std::string dir = presets_dir_of(*config);
  const std::string stem = sanitize_preset_name(name);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return {};  // no folder, no presets
  // A folder in the way of the plain file name fails as removing it would.
  const std::string plain = paths::join(dir, preset_file_name(stem, 1));
  if (fs::is_directory(fs::symlink_status(plain, ec)) && ::unlink(plain.c_str()) != 0) {
    return os_error(errno);
  }
  // Only the stem's files whose preset bears this name: another name's file is never removed.
  int error_number = 0;
  if (!for_each_preset_file(dir, stem, error_number,
                            [&](const fs::path& file, unsigned) {
                              auto held = preset_in_file(file);
                              if (held && held->name == name && error_number == 0 &&
                                  ::unlink(file.c_str()) != 0) {
                                error_number = errno;
                              }
                            }) ||
      error_number != 0) {
    return os_error(error_number);
  }
  return {};
}

}  // namespace kiv::desktop::backend
