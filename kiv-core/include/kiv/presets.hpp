// The nine built-in presets and the written forms of a Preset.
#pragma once

#include <string>
#include <vector>

#include "kiv/options.hpp"

namespace kiv {

// The nine built-in presets, always the same, in their fixed order.
std::vector<Preset> builtin_presets();
// A list of presets as compact JSON (the answer of list_presets and list_user_presets).
std::string presets_to_compact_json(const std::vector<Preset>& presets);
// One preset as pretty JSON with a two-space indent and no final line break (a preset file).
std::string preset_to_pretty_json(const Preset& preset);
// The answer text of list_presets.
std::string list_presets_answer();

}  // namespace kiv
