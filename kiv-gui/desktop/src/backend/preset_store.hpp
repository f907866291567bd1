// The user's preset files and the application folders (private to the backend).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "backend/answer_records.hpp"
#include "kiv/desktop/platform.hpp"
#include "kiv/options.hpp"

namespace kiv::desktop::backend {

// Preset files larger than this are passed over unread, and no preset is saved whose file would
// be larger (a whole number of MiB, as the refusal tells it).
inline constexpr uintmax_t kMaxPresetFileBytes = 1 << 20;

// The roaming application-data folder joined with "kiv", or "unable to resolve config_dir".
PlatformResult<std::string> app_config_dir(const Platform& platform);

// A file name for a preset name: ASCII letters, digits, '-', '.' and '_' stay, every other
// character becomes '_'; an empty name gives "preset". When characters were replaced, "-" and
// eight hex digits of the name's hash follow, so names that differ only in replaced characters
// ("가족", "여행") do not overwrite each other's files.
std::string sanitize_preset_name(std::string_view name);

PlatformResult<AppDirs> get_app_dirs(const Platform& platform);
// The written file's path: "{sanitised name}.json", or, when that file holds a preset of
// another name, the file of this name among "{sanitised name}-2.json", "-3.json", ... (the
// first free one for a new name). Another name's file is never replaced.
PlatformResult<std::string> save_user_preset(const Platform& platform, const Preset& preset);
// The presets as the compact JSON list.
PlatformResult<std::string> list_user_presets(const Platform& platform);
// Removes the name's files (as save names them) whose preset bears that name, and only those.
PlatformStatus delete_user_preset(const Platform& platform, std::string_view name);

}  // namespace kiv::desktop::backend
