// FreeType behind the Font interface: unscaled, unhinted glyph data of the embedded face.
#include "font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <climits>
#include <span>

#include "kiv/effects.hpp"

namespace kiv {

namespace effects::detail {
// Namespace-scope arrays live for the whole program, so the spans below can point at them and
// FreeType can read them in place.
extern const unsigned char kEmbeddedFont[];
extern const std::size_t kEmbeddedFontSize;
extern const unsigned char kEmbeddedFallbackFont[];
extern const std::size_t kEmbeddedFallbackFontSize;
}  // namespace effects::detail

std::span<const unsigned char> embedded_font() {
  return {effects::detail::kEmbeddedFont, effects::detail::kEmbeddedFontSize};
}

namespace effects::detail {

std::span<const unsigned char> embedded_fallback_font() {
  return {kEmbeddedFallbackFont, kEmbeddedFallbackFontSize};
}

// Owns both FreeType handles; the face is freed before the library that opened it, and a handle
// left null by a failed step in parse is skipped.
struct Font::State {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~State() {
    if (face != nullptr) FT_Done_Face(face);
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

namespace {

// Glyphs stay in font units, unhinted, and bitmap strikes are ignored so that a loaded glyph comes
// as an outline.
constexpr FT_Int32 kLoadFlags = FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP;

// Under FT_LOAD_NO_SCALE coordinates are whole font units rather than 26.6 fixed point, so they
// convert straight to float.
float units(FT_Pos v) { return static_cast<float>(v); }

// Callbacks for FT_Outline_Decompose: `user` is the sink given to decompose, and returning 0 lets
// the walk go on.
int move_to(const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->move_to(units(to->x), units(to->y));
  return 0;
}
int line_to(const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->line_to(units(to->x), units(to->y));
  return 0;
}
// A conic segment is a quadratic Bézier, so it goes to quad_to.
int conic_to(const FT_Vector* control, const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->quad_to(units(control->x), units(control->y), units(to->x),
                                           units(to->y));
  return 0;
}
int cubic_to(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<OutlineSink*>(user)->cubic_to(units(c1->x), units(c1->y), units(c2->x), units(c2->y),
                                            units(to->x), units(to->y));
  return 0;
}

// FT_Pos is a long and may be 64 bits; values outside the i32 range saturate rather than wrap.
int32_t narrow(FT_Pos v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

}  // namespace

Font::Font(std::unique_ptr<State> state) : state_(std::move(state)) {}
Font::Font(Font&&) noexcept = default;
Font& Font::operator=(Font&&) noexcept = default;
Font::~Font() = default;

std::optional<Font> Font::parse(std::span<const unsigned char> data) {
  auto state = std::make_unique<State>();
  if (FT_Init_FreeType(&state->library) != 0) {
    // Cleared so that the destructor frees only what was really opened.
    state->library = nullptr;
    return std::nullopt;
  }
  // The size is passed as FT_Long, so a buffer longer than LONG_MAX is refused before the cast;
  // the face reads `data` in place, so it must outlive the Font.
  if (data.empty() || data.size() > static_cast<size_t>(LONG_MAX) ||
      FT_New_Memory_Face(state->library, data.data(), static_cast<FT_Long>(data.size()), 0,
                         &state->face) != 0) {
    state->face = nullptr;
    return std::nullopt;
  }
  if (!FT_IS_SFNT(state->face)) return std::nullopt;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(state->face, FT_SFNT_OS2));
  // FreeType gives version 0xFFFF when the face has no real OS/2 table; an ascender of 1900 and
  // descender of -500 give a line of 2400 units.
  if (os2 == nullptr || os2->version == 0xFFFF) return std::nullopt;
  // The line box needs a positive height.
  if (int32_t{os2->sTypoAscender} - int32_t{os2->sTypoDescender} <= 0) return std::nullopt;
  // Built only once every check has passed, so the accessors below dereference the face without
  // testing it.
  Font font(std::move(state));
  font.ascender_ = os2->sTypoAscender;
  font.descender_ = os2->sTypoDescender;
  return font;
}

uint16_t Font::units_per_em() const { return state_->face->units_per_EM; }

uint32_t Font::glyph_count() const { return static_cast<uint32_t>(state_->face->num_glyphs); }

uint32_t Font::glyph_index(char32_t c) const {
  return FT_Get_Char_Index(state_->face, static_cast<FT_ULong>(c));
}

// With no scaling the advance is in font units; a failed lookup, such as an index past
// glyph_count, gives 0.
int32_t Font::advance(uint32_t glyph) const {
  FT_Fixed advance = 0;
  if (FT_Get_Advance(state_->face, glyph, kLoadFlags, &advance) != 0) return 0;
  return narrow(advance);
}

GlyphBox Font::face_box() const {
  const FT_BBox& b = state_->face->bbox;
  return GlyphBox{narrow(b.xMin), narrow(b.yMin), narrow(b.xMax), narrow(b.yMax)};
}

bool Font::has_kern_table() const { return FT_HAS_KERNING(state_->face); }

int32_t Font::kerning(uint32_t left, uint32_t right) const {
  if (!FT_HAS_KERNING(state_->face)) return 0;
  FT_Vector delta{};
  // Unscaled kerning gives the x delta in font units; a failed lookup gives 0 like a missing
  // table.
  if (FT_Get_Kerning(state_->face, left, right, FT_KERNING_UNSCALED, &delta) != 0) return 0;
  return narrow(delta.x);
}

namespace {

std::optional<GlyphBox> load_box(FT_Face face, uint32_t glyph) {
  // Loads into the face's one glyph slot, replacing the glyph there; decompose walks that slot, so
  // it must follow the matching load_outline with no other load_outline between.
  if (FT_Load_Glyph(face, glyph, kLoadFlags) != 0) return std::nullopt;
  const FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || slot->outline.n_points <= 0 ||
      slot->outline.n_contours <= 0) {
    return std::nullopt;
  }
  FT_BBox b{};
  // The control box also encloses the off-curve points, so it holds everything the curves reach.
  FT_Outline_Get_CBox(&slot->outline, &b);
  return GlyphBox{narrow(b.xMin), narrow(b.yMin), narrow(b.xMax), narrow(b.yMax)};
}

}  // namespace

std::optional<GlyphBox> Font::load_outline(uint32_t glyph) const {
  return load_box(state_->face, glyph);
}

bool Font::decompose(OutlineSink& sink) const {
  FT_Outline_Funcs funcs{};
  funcs.move_to = move_to;
  funcs.line_to = line_to;
  funcs.conic_to = conic_to;
  funcs.cubic_to = cubic_to;
  // False when FreeType reports an error, by which time the sink may already hold part of the
  // outline.
  return FT_Outline_Decompose(&state_->face->glyph->outline, &funcs, &sink) == 0;
}

}  // namespace effects::detail
}  // namespace kiv
