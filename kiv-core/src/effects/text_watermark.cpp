// The text watermark: one line of the embedded font, drawn once at an anchor or stamped in a
// rotated grid over the whole image. Characters the embedded font lacks (Hangul, kana, Hanja)
// come from the embedded fallback face, scaled to the same em and set on the same baseline.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "blend_math.hpp"
#include "font.hpp"
#include "glyph_raster.hpp"
#include "kiv/effects.hpp"
#include "kiv/utf8.hpp"

namespace kiv {

namespace {

using effects::detail::AccumulationRaster;
using effects::detail::clamp_f;
using effects::detail::Font;
using effects::detail::mix;
using effects::detail::Point;
using effects::detail::trunc_to_byte;
using effects::detail::trunc_to_i32;
using effects::detail::trunc_to_u32;

constexpr float kCos30 = 0.8660254f;
constexpr float kSin30 = 0.5f;

struct Color {
  uint8_t r, g, b;
  uint32_t alpha;  // 0..255
};

// One character's glyph and the face that has it.
struct PlacedGlyph {
  uint32_t index = 0;
  bool fallback = false;
};

// The text laid out in the embedded fonts at one size. The line box, its metrics and glyph 0
// are always the main font's.
struct TextLayout {
  Font font;
  std::optional<Font> fallback;  // parsed only when a character needs it
  std::vector<PlacedGlyph> glyphs;
  float scale = 0.0f;           // pixels per font unit of the main font
  float fallback_scale = 0.0f;  // pixels per fallback unit: the fallback's em made the main em
  float width = 0.0f;           // tw_f
  float height = 0.0f;          // th_f

  const Font& face(PlacedGlyph g) const { return g.fallback ? *fallback : font; }
  float scale_of(PlacedGlyph g) const { return g.fallback ? fallback_scale : scale; }
  // Pair kerning in pixels; glyphs of different faces do not kern.
  float kerning(PlacedGlyph left, PlacedGlyph right) const {
    if (left.fallback != right.fallback) return 0.0f;
    return static_cast<float>(face(right).kerning(left.index, right.index)) * scale_of(right);
  }
  float advance(PlacedGlyph g) const {
    return static_cast<float>(face(g).advance(g.index)) * scale_of(g);
  }
};

std::vector<char32_t> decode_text(const std::string& text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    // Bytes that are not UTF-8 read as replacement characters, as kiv::lossy_utf8 makes them.
    const LossyStep step = lossy_utf8_step(text, i);
    out.push_back(step.code_point);
    i += step.length;
  }
  return out;
}

// Control characters (the line feed among them) keep the main font's glyph 0.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The glyph of a character: the main font's when it maps it, else the fallback's when that maps
// it, else the main font's glyph 0. The fallback is parsed on first need; when it cannot be
// parsed every character it would have drawn keeps glyph 0.
PlacedGlyph place(TextLayout& layout, char32_t c, bool& fallback_tried) {
  const uint32_t g = layout.font.glyph_index(c);
  if (g != 0 || is_control(c)) return {g, false};
  if (!fallback_tried) {
    fallback_tried = true;
    layout.fallback = Font::parse(effects::detail::embedded_fallback_font());
    if (layout.fallback) {
      layout.fallback_scale = layout.scale * static_cast<float>(layout.font.units_per_em()) /
                              static_cast<float>(layout.fallback->units_per_em());
    }
  }
  if (layout.fallback) {
    if (const uint32_t f = layout.fallback->glyph_index(c); f != 0) return {f, true};
  }
  return {0, false};
}

// Parses the font and measures the text at the size for a W x H image; nothing when the font
// cannot be parsed (or the size is not a number), so the caller draws nothing.
std::optional<TextLayout> lay_out(const TextWatermark& mark, uint32_t width, uint32_t height) {
  auto font = Font::parse(embedded_font());
  if (!font) return std::nullopt;
  const float shorter = static_cast<float>(std::min(width, height));
  const float px = shorter * (clamp_f(mark.font_size_pct, 0.5f, 30.0f) / 100.0f);
  if (!(px >= 0.0f)) return std::nullopt;
  TextLayout layout{std::move(*font), std::nullopt, {}, 0.0f, 0.0f, 0.0f, 0.0f};
  const float ascender = static_cast<float>(layout.font.ascender());
  const float descender = static_cast<float>(layout.font.descender());
  const float s = px / (ascender - descender);
  layout.scale = s;
  bool fallback_tried = false;
  for (char32_t c : decode_text(mark.text))
    layout.glyphs.push_back(place(layout, c, fallback_tried));
  float w = 0.0f;
  for (size_t i = 0; i < layout.glyphs.size(); ++i) {
    if (i > 0) w += layout.kerning(layout.glyphs[i - 1], layout.glyphs[i]);
    w += layout.advance(layout.glyphs[i]);
  }
  layout.width = w;
  layout.height = ascender * s - descender * s;
  return layout;
}

// Feeds an outline in font units into a glyph raster placed at cell offset (left, top).
class RasterSink final : public effects::detail::OutlineSink {
 public:
  RasterSink(AccumulationRaster& raster, float scale, float left, float top)
      : raster_(raster), scale_(scale), left_(left), top_(top) {}
  ~RasterSink() override { close(); }

  void move_to(float x, float y) override {
    close();
    start_ = current_ = map(x, y);
  }
  void line_to(float x, float y) override {
    const Point p = map(x, y);
    raster_.line(current_, p);
    current_ = p;
  }
  void quad_to(float cx, float cy, float x, float y) override {
    const Point p = map(x, y);
    raster_.quad(current_, map(cx, cy), p);
    current_ = p;
  }
  void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) override {
    const Point p = map(x, y);
    raster_.cubic(current_, map(c1x, c1y), map(c2x, c2y), p);
    current_ = p;
  }

 private:
  Point map(float x, float y) const { return {x * scale_ - left_, -y * scale_ - top_}; }
  void close() {
    if (current_.x != start_.x || current_.y != start_.y) raster_.line(current_, start_);
    current_ = start_;
  }

  AccumulationRaster& raster_;
  float scale_, left_, top_;
  Point start_{}, current_{};
};

// How far a face's glyphs can reach from (pen, baseline), in pixels: the face's box widened by
// a cell for the rounding outward, and more.
struct Reach {
  float left = 0.0f, right = 0.0f, up = 0.0f, down = 0.0f;
};

Reach reach_of(const Font& font, float s) {
  const effects::detail::GlyphBox box = font.face_box();
  return {static_cast<float>(box.xmin) * s - 3.0f, static_cast<float>(box.xmax) * s + 3.0f,
          -static_cast<float>(box.ymax) * s - 3.0f, -static_cast<float>(box.ymin) * s + 3.0f};
}

// Draws the laid-out text with the top of its line box at y and the pen starting at x.
void draw_glyphs(Image& image, const TextLayout& layout, int32_t x, int32_t y, Color color) {
  if (layout.glyphs.empty()) return;
  const float baseline =
      static_cast<float>(y) + static_cast<float>(layout.font.ascender()) * layout.scale;
  float pen = static_cast<float>(x);
  const int64_t width = image.width;
  const int64_t height = image.height;
  const float alpha = static_cast<float>(color.alpha);
  // Any glyph's pixel box lies within its face's box around (pen, baseline); a glyph whose face
  // box misses the image is not even loaded.
  const Reach main_reach = reach_of(layout.font, layout.scale);
  const Reach fallback_reach =
      layout.fallback ? reach_of(*layout.fallback, layout.fallback_scale) : main_reach;
  const float reach_up = std::min(main_reach.up, fallback_reach.up);
  const float reach_down = std::max(main_reach.down, fallback_reach.down);
  const bool line_visible =
      baseline + reach_down >= 0.0f && baseline + reach_up <= static_cast<float>(height);
  if (!line_visible) return;
  for (size_t i = 0; i < layout.glyphs.size(); ++i) {
    const PlacedGlyph g = layout.glyphs[i];
    const Font& face = layout.face(g);
    const float s = layout.scale_of(g);
    const Reach& reach = g.fallback ? fallback_reach : main_reach;
    if (i > 0) pen += layout.kerning(layout.glyphs[i - 1], g);
    const bool may_land =
        pen + reach.right >= 0.0f && pen + reach.left <= static_cast<float>(width);
    if (!may_land) {
      pen += layout.advance(g);
      continue;
    }
    if (auto box = face.load_outline(g.index)) {
      const float left = std::floor(static_cast<float>(box->xmin) * s);
      const float top = std::floor(-static_cast<float>(box->ymax) * s);
      const float right = std::ceil(static_cast<float>(box->xmax) * s);
      const float bottom = std::ceil(-static_cast<float>(box->ymin) * s);
      const float cells_w = right - left;
      const float cells_h = bottom - top;
      // A glyph wholly outside the image is not rasterised: none of its cells could land.
      const float x_lo = left + pen, y_lo = top + baseline;
      const bool visible = x_lo + cells_w >= -2.0f && x_lo <= static_cast<float>(width) + 2.0f &&
                           y_lo + cells_h >= -2.0f && y_lo <= static_cast<float>(height) + 2.0f;
      const uint64_t cells = static_cast<uint64_t>(trunc_to_u32(cells_w)) * trunc_to_u32(cells_h);
      if (visible && cells > 0 && cells * sizeof(float) <= kEffectsBufferCapBytes) {
        AccumulationRaster raster(trunc_to_u32(cells_w), trunc_to_u32(cells_h));
        bool walked = false;
        {
          RasterSink sink(raster, s, left, top);
          walked = face.decompose(sink);
        }
        if (walked) {
          raster.for_each_cell([&](uint32_t gx, uint32_t gy, float v) {
            const int64_t px = trunc_to_i32(static_cast<float>(gx) + left + pen);
            const int64_t py = trunc_to_i32(static_cast<float>(gy) + top + baseline);
            if (px < 0 || py < 0 || px >= width || py >= height) return;
            const float weighted = std::round(v * alpha);
            const uint32_t z = weighted >= 255.0f ? 255u : trunc_to_u32(weighted);
            if (z == 0) return;
            uint8_t* d = image.row(static_cast<uint32_t>(py)) + px * 4;
            d[0] = mix(z, color.r, d[0]);
            d[1] = mix(z, color.g, d[1]);
            d[2] = mix(z, color.b, d[2]);
            d[3] = 255;
          });
        }
      }
    }
    pen += layout.advance(g);
  }
}

uint32_t text_alpha(float opacity) { return trunc_to_byte(clamp_f(opacity, 0.0f, 1.0f) * 255.0f); }

int32_t plus_two(int32_t v) { return v > INT32_MAX - 2 ? INT32_MAX : v + 2; }

}  // namespace

void draw_text_watermark(Image& image, const TextWatermark& mark) {
  auto layout = lay_out(mark, image.width, image.height);
  if (!layout) return;
  const uint32_t tw = trunc_to_u32(layout->width);
  const uint32_t th = trunc_to_u32(layout->height);
  const auto [x, y] =
      watermark_origin(mark.position, image.width, image.height, tw, th, mark.padding);
  const uint32_t a = text_alpha(mark.opacity);
  if (mark.shadow) draw_glyphs(image, *layout, plus_two(x), plus_two(y), {0, 0, 0, a * 180 / 255});
  draw_glyphs(image, *layout, x, y, {mark.color[0], mark.color[1], mark.color[2], a});
}

namespace {

// Where the stamp of grid point (tx, ty) is centred, with the stamp's pixel box.
struct Stamp {
  float sx = 0.0f, sy = 0.0f;
  int64_t x_begin = 0, x_end = 0, y_begin = 0, y_end = 0;
  bool empty() const { return x_begin >= x_end || y_begin >= y_end; }
};

struct Grid {
  float half_w, half_h;    // W / 2, H / 2
  float half_cw, half_ch;  // cw / 2, ch / 2
  int64_t width, height;   // W, H
  int64_t reach;           // R

  Stamp stamp(float tx, float ty) const {
    const float a = tx - half_w;
    const float b = ty - half_h;
    const float x = half_w + a * kCos30 - b * kSin30;
    const float y = half_h + a * kSin30 + b * kCos30;
    Stamp s;
    s.sx = x + half_cw;
    s.sy = y + half_ch;
    const int64_t cx = trunc_to_i32(s.sx);
    const int64_t cy = trunc_to_i32(s.sy);
    s.x_begin = std::max<int64_t>(0, cx - reach);
    s.x_end = std::min<int64_t>(width, cx + reach + 1);
    s.y_begin = std::max<int64_t>(0, cy - reach);
    s.y_end = std::min<int64_t>(height, cy + reach + 1);
    return s;
  }
};

// Blends the canvas, turned by 30 degrees about the stamp centre, into the image.
void apply_stamp(Image& image, const Image& canvas, const Grid& grid, const Stamp& st) {
  const float cw = static_cast<float>(canvas.width);
  const float ch = static_cast<float>(canvas.height);
  for (int64_t y = st.y_begin; y < st.y_end; ++y) {
    const float dy = static_cast<float>(y) - st.sy;
    // u grows and v falls with x: the pixels that can hit the canvas form one run, found with a
    // margin of two pixels and then tested exactly.
    const float u0 = grid.half_cw + dy * kSin30;
    const float v0 = grid.half_ch + dy * kCos30;
    const float lo = std::max((0.0f - u0) / kCos30, (v0 - ch) / kSin30) + st.sx;
    const float hi = std::min((cw - u0) / kCos30, v0 / kSin30) + st.sx;
    if (!(lo <= hi + 4.0f)) continue;
    const int64_t x_begin = std::max<int64_t>(st.x_begin, int64_t{trunc_to_i32(lo)} - 2);
    const int64_t x_end = std::min<int64_t>(st.x_end, int64_t{trunc_to_i32(hi)} + 3);
    uint8_t* row = image.row(static_cast<uint32_t>(y));
    for (int64_t x = x_begin; x < x_end; ++x) {
      const float dx = static_cast<float>(x) - st.sx;
      const float u = grid.half_cw + dx * kCos30 + dy * kSin30;
      const float v = grid.half_ch - dx * kSin30 + dy * kCos30;
      if (!(u >= 0.0f && u < cw && v >= 0.0f && v < ch)) continue;
      const uint8_t* s = canvas.row(static_cast<uint32_t>(v)) + static_cast<size_t>(u) * 4;
      const uint32_t as = s[3];
      if (as == 0) continue;
      uint8_t* d = row + x * 4;
      d[0] = mix(as, s[0], d[0]);
      d[1] = mix(as, s[1], d[1]);
      d[2] = mix(as, s[2], d[2]);
      d[3] = std::max<uint8_t>(d[3], static_cast<uint8_t>(as));
    }
  }
}

// The grid coordinates -D, -D + step, ... below `limit`, summed in f32 one step at a time.
std::vector<float> grid_line(float start, float step, float limit) {
  std::vector<float> out;
  for (float t = start; t < limit; t += step) {
    out.push_back(t);
    if (t + step == t) break;  // a step below the float spacing would never reach the limit
  }
  return out;
}

}  // namespace

Status draw_tiled_text_watermark(Image& image, const TextWatermark& mark) {
  auto layout = lay_out(mark, image.width, image.height);
  if (!layout) return {};
  if (!(layout->width >= 1.0f) || !(layout->height >= 1.0f)) return {};

  const uint64_t cw = uint64_t{trunc_to_u32(std::ceil(layout->width))} + 8;
  const uint64_t ch = uint64_t{trunc_to_u32(std::ceil(layout->height))} + 8;
  std::optional<Image> made;
  if (cw <= UINT32_MAX && ch <= UINT32_MAX) {
    made = Image::create(static_cast<uint32_t>(cw), static_cast<uint32_t>(ch), PixelLayout::rgba8,
                         kEffectsBufferCapBytes);
  }
  if (!made) {
    return PipelineError::other("tiled text watermark canvas of " + std::to_string(cw) + " x " +
                                std::to_string(ch) + " pixels exceeds the " +
                                std::to_string(kEffectsBufferCapBytes >> 20) + " MiB limit");
  }
  Image canvas = std::move(*made);
  std::fill_n(canvas.pixels.data(), canvas.pixels.size(), uint8_t{0});
  const uint32_t a = text_alpha(mark.opacity);
  if (mark.shadow) draw_glyphs(canvas, *layout, 2, 2, {0, 0, 0, a * 180 / 255});
  draw_glyphs(canvas, *layout, 0, 0, {mark.color[0], mark.color[1], mark.color[2], a});

  const float w = static_cast<float>(image.width);
  const float h = static_cast<float>(image.height);
  const float d = static_cast<float>(trunc_to_i32(std::hypot(w, h)));
  const float step_x = std::max(2.0f * layout->width, 40.0f);
  const float step_y = std::max(3.0f * layout->height, 40.0f);
  const float cwf = static_cast<float>(cw);
  const float chf = static_cast<float>(ch);
  Grid grid{w / 2.0f,
            h / 2.0f,
            cwf / 2.0f,
            chf / 2.0f,
            image.width,
            image.height,
            trunc_to_i32(std::ceil(std::hypot(cwf, chf) * 0.5f))};

  const std::vector<float> xs = grid_line(-d, step_x, w + d);
  const std::vector<float> ys = grid_line(-d, step_y, h + d);
  for (float ty : ys) {
    // Along one grid row the stamp centre moves right and down as tx grows, so the stamps that
    // reach the image form one run of tx: find it instead of visiting every grid point.
    auto first = std::partition_point(xs.begin(), xs.end(), [&](float tx) {
      const Stamp s = grid.stamp(tx, ty);
      return s.x_end <= 0 || s.y_end <= 0;
    });
    auto last = std::partition_point(first, xs.end(), [&](float tx) {
      const Stamp s = grid.stamp(tx, ty);
      return s.x_begin < grid.width && s.y_begin < grid.height;
    });
    for (auto it = first; it != last; ++it) {
      const Stamp s = grid.stamp(*it, ty);
      if (!s.empty()) apply_stamp(image, canvas, grid, s);
    }
  }
  return {};
}

}  // namespace kiv
