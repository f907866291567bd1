// The embedded font as the text watermark sees it: metrics, character map, advances, kerning and
// outlines in font units, read through FreeType (private to the effects module).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace kiv::effects::detail {

// The face that draws the characters the embedded font (kiv::embedded_font) does not map:
// NanumGothic Bold without its hinting, with Hangul, kana, Hanja and many symbols.
std::span<const unsigned char> embedded_fallback_font();

struct GlyphBox {
  int32_t xmin = 0, ymin = 0, xmax = 0, ymax = 0;  // font units, y up
};

// Receives an outline's segments in font units (y up). Every contour starts with move_to and
// is closed by a final line back to its start.
struct OutlineSink {
  virtual ~OutlineSink() = default;
  virtual void move_to(float x, float y) = 0;
  virtual void line_to(float x, float y) = 0;
  virtual void quad_to(float cx, float cy, float x, float y) = 0;
  virtual void cubic_to(float c1x, float c1y, float c2x, float c2y, float x, float y) = 0;
};

// One parsed face with its own FreeType library object, so that fonts on different threads
// share nothing.
class Font {
 public:
  // Parses face 0 of a TrueType or OpenType file; nothing when it cannot be parsed or lacks the
  // OS/2 table that holds its line metrics.
  static std::optional<Font> parse(std::span<const unsigned char> data);

  Font(Font&&) noexcept;
  Font& operator=(Font&&) noexcept;
  ~Font();

  // Typographic ascender and descender of the OS/2 table (the hhea values differ in Roboto).
  int16_t ascender() const { return ascender_; }
  int16_t descender() const { return descender_; }
  uint16_t units_per_em() const;
  uint32_t glyph_count() const;

  // The glyph of a character, 0 when the font does not map it.
  uint32_t glyph_index(char32_t c) const;
  // Horizontal advance in font units; 0 when the glyph has none.
  int32_t advance(uint32_t glyph) const;
  // Pair kerning from the 'kern' table in font units; 0 without one.
  int32_t kerning(uint32_t left, uint32_t right) const;
  // Loads the glyph's outline and gives its box; nothing for an empty glyph (a space) or one
  // that cannot be loaded.
  std::optional<GlyphBox> load_outline(uint32_t glyph) const;
  // Decomposes the outline loaded last into the sink; false when it cannot be walked.
  bool decompose(OutlineSink& sink) const;
  // The box that holds every glyph of the font (from its 'head' table), in font units.
  GlyphBox face_box() const;
  // Whether the font has a 'kern' table.
  bool has_kern_table() const;

 private:
  struct State;
  explicit Font(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
  int16_t ascender_ = 0;
  int16_t descender_ = 0;
};

}  // namespace kiv::effects::detail
