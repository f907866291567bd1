// Fuzzes the JSON text reader: parse, every record reader on the tree, the preset file
// reader, and the writers on whatever reads. Traps on a broken round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kiv/json.hpp"
#include "kiv/option_readers.hpp"
#include "kiv/presets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = kiv::json::parse(text);
  if (value.ok()) {
    (void)kiv::pipeline_argument(*value);
    (void)kiv::batch_input_argument(*value);
    (void)kiv::u32_argument(*value);
    (void)kiv::text_list_argument(*value);
    if (auto preset = kiv::preset_argument(*value); preset.ok()) {
      std::string compact = kiv::presets_to_compact_json({*preset});
      if (!kiv::json::parse(compact).ok()) std::abort();
    }
  }
  if (auto preset = kiv::preset_from_text(text); preset.ok()) {
    // A preset that read from a file writes a file that reads back as the same preset,
    // unless an f32 member was beyond the f32 range (written as null).
    std::string pretty = kiv::preset_to_pretty_json(*preset);
    auto again = kiv::preset_from_text(pretty);
    if (again.ok() && !(*again == *preset)) {
      // NaN never reads; any other difference is a fault.
      std::abort();
    }
    if (!kiv::json::parse(pretty).ok()) std::abort();
  }
  return 0;
}
