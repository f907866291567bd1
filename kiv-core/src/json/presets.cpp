// The nine built-in presets and the compact and pretty written forms of a Preset.
#include "kiv/presets.hpp"

#include <string>
#include <vector>

#include "json/option_records.hpp"
#include "kiv/json.hpp"

namespace kiv {
namespace {

using json::detail::write_preset;

// Every built-in preset shares the lanczos3 filter and sets no_upscale. The effects' round_radius
// stays empty unless a caller passes one, as thumb does with 16.
Preset builtin(std::string name, std::string description, ResizeMode mode, SaveOptions save,
               std::optional<uint32_t> round_radius = std::nullopt) {
  Preset p;
  p.name = std::move(name);
  p.description = std::move(description);
  p.resize.mode = mode;
  p.resize.filter = ResizeFilter::lanczos3;
  p.resize.no_upscale = true;
  p.effects.round_radius = round_radius;
  p.save = save;
  return p;
}

// ResizeMode is built positionally. fill sets only the last two slots, to the target width and
// height. edge puts its pixel count in the second slot and zeroes the rest.
ResizeMode fill(uint32_t w, uint32_t h) { return {ResizeKind::fill, 0, 0.0f, w, h}; }
ResizeMode edge(ResizeKind kind, uint32_t px) { return {kind, px, 0.0f, 0, 0}; }
// The third slot stays empty for JPEG. target_size_kb is set only by naver (500) and email (1000).
SaveOptions jpeg(uint8_t quality, std::optional<uint32_t> target_size_kb = std::nullopt) {
  return {OutputFormat::jpeg, quality, std::nullopt, target_size_kb};
}

}  // namespace

std::vector<Preset> builtin_presets() {
  // The one preset saved as PNG: it has no quality and puts 6 in the slot that jpeg() leaves
  // empty.
  SaveOptions thumb_save{OutputFormat::png, std::nullopt, 6, std::nullopt};
  return {
      builtin("insta-square", "Instagram square 1080x1080", fill(1080, 1080), jpeg(90)),
      builtin("youtube", "YouTube 썸네일 1280×720", fill(1280, 720), jpeg(90)),
      builtin("facebook", "페이스북 공유 1200×630", fill(1200, 630), jpeg(88)),
      builtin("kakaotalk", "카카오톡 프로필 640×640", fill(640, 640), jpeg(88)),
      builtin("naver", "네이버 블로그 가로 900px (500KB ↓)", edge(ResizeKind::width, 900),
              jpeg(85, 500)),
      builtin("web-max", "Web-optimized, longest edge 1920px", edge(ResizeKind::longest_edge, 1920),
              jpeg(85)),
      builtin("4k", "4K 제한 (긴 변 3840px)", edge(ResizeKind::longest_edge, 3840), jpeg(92)),
      builtin("email", "이메일 첨부 가로 1200 (1MB ↓)", edge(ResizeKind::width, 1200),
              jpeg(82, 1000)),
      builtin("thumb", "Thumbnail 400x400 with rounded corners", fill(400, 400), thumb_save, 16),
  };
}

// Presets are written in the given order; an empty vector still yields an empty array.
std::string presets_to_compact_json(const std::vector<Preset>& presets) {
  json::Writer w;
  w.begin_array();
  for (const Preset& p : presets) write_preset(w, p);
  w.end_array();
  return w.take();
}

// Unlike the compact form, one preset is written on its own, not inside an array.
std::string preset_to_pretty_json(const Preset& preset) {
  json::Writer w(2);
  write_preset(w, preset);
  return w.take();
}

// Builds a fresh list of the built-in presets on every call and writes it in the compact form.
std::string list_presets_answer() { return presets_to_compact_json(builtin_presets()); }

}  // namespace kiv
