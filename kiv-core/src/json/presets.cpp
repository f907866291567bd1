// The nine built-in presets and the compact and pretty written forms of a Preset.
#include "kiv/presets.hpp"

#include <string>
#include <vector>

#include "json/wire_names.hpp"
#include "kiv/json.hpp"

namespace kiv {
namespace {

using json::detail::wire_name;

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

ResizeMode fill(uint32_t w, uint32_t h) { return {ResizeKind::fill, 0, 0.0f, w, h}; }
ResizeMode edge(ResizeKind kind, uint32_t px) { return {kind, px, 0.0f, 0, 0}; }
SaveOptions jpeg(uint8_t quality, std::optional<uint32_t> target_size_kb = std::nullopt) {
  return {OutputFormat::jpeg, quality, std::nullopt, target_size_kb};
}

void write_mode(json::Writer& w, const ResizeMode& m) {
  w.begin_object().key("kind").string(wire_name(m.kind));
  switch (m.kind) {
    case ResizeKind::width:
    case ResizeKind::height:
    case ResizeKind::longest_edge:
    case ResizeKind::shortest_edge:
      w.key("px").unsigned_integer(m.px);
      break;
    case ResizeKind::scale:
      w.key("factor").f32(m.factor);
      break;
    case ResizeKind::exact:
    case ResizeKind::fit:
    case ResizeKind::fill:
      w.key("width").unsigned_integer(m.width).key("height").unsigned_integer(m.height);
      break;
  }
  w.end_object();
}

void write_effects(json::Writer& w, const Effects& e) {
  w.begin_object().key("color").begin_object();
  w.key("brightness").integer(e.color.brightness);
  w.key("contrast").integer(e.color.contrast);
  w.key("saturation").integer(e.color.saturation);
  w.key("sharpen").unsigned_integer(e.color.sharpen);
  w.end_object();
  w.key("round_radius").optional_unsigned(e.round_radius);
  w.key("text_watermark");
  if (const auto& t = e.text_watermark) {
    w.begin_object();
    w.key("text").string(t->text);
    w.key("font_size_pct").f32(t->font_size_pct);
    w.key("position").string(wire_name(t->position));
    w.key("opacity").f32(t->opacity);
    w.key("padding").unsigned_integer(t->padding);
    w.key("color").begin_array();
    for (uint8_t c : t->color) w.unsigned_integer(c);
    w.end_array();
    w.key("shadow").boolean(t->shadow);
    w.key("tile").boolean(t->tile);
    w.end_object();
  } else {
    w.null();
  }
  w.key("image_watermark");
  if (const auto& i = e.image_watermark) {
    w.begin_object();
    w.key("path").string(i->path);
    w.key("scale_pct").f32(i->scale_pct);
    w.key("position").string(wire_name(i->position));
    w.key("opacity").f32(i->opacity);
    w.key("padding").unsigned_integer(i->padding);
    w.end_object();
  } else {
    w.null();
  }
  w.end_object();
}

void write_save(json::Writer& w, const SaveOptions& s) {
  w.begin_object().key("format");
  if (s.format) {
    w.string(wire_name(*s.format));
  } else {
    w.null();
  }
  w.key("quality").optional_unsigned(s.quality);
  w.key("png_compression").optional_unsigned(s.png_compression);
  w.key("target_size_kb").optional_unsigned(s.target_size_kb);
  w.end_object();
}

void write_preset(json::Writer& w, const Preset& p) {
  w.begin_object();
  w.key("name").string(p.name);
  w.key("description").optional_string(p.description);
  w.key("resize").begin_object();
  w.key("mode");
  write_mode(w, p.resize.mode);
  w.key("filter").string(wire_name(p.resize.filter));
  w.key("no_upscale").boolean(p.resize.no_upscale);
  w.end_object();
  w.key("effects");
  write_effects(w, p.effects);
  w.key("save");
  write_save(w, p.save);
  w.end_object();
}

}  // namespace

std::vector<Preset> builtin_presets() {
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

std::string presets_to_compact_json(const std::vector<Preset>& presets) {
  json::Writer w;
  w.begin_array();
  for (const Preset& p : presets) write_preset(w, p);
  w.end_array();
  return w.take();
}

std::string preset_to_pretty_json(const Preset& preset) {
  json::Writer w(2);
  write_preset(w, preset);
  return w.take();
}

std::string list_presets_answer() { return presets_to_compact_json(builtin_presets()); }

}  // namespace kiv
