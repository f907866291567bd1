// The text watermark: the embedded font, the anchored and the tiled mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "codec_readers.hpp"
#include "codec_writers.hpp"
#include "effects/font.hpp"
#include "fixtures.hpp"
#include "kiv/effects.hpp"

namespace kiv {
namespace {

using Rgba = std::array<int, 4>;
using WP = WatermarkPosition;
using test::same_pixels;

Rgba pixel(const Image& img, uint32_t x, uint32_t y) { return test::rgba_at(img, x, y); }

size_t changed_pixels(const Image& a, const Image& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.pixels.size(); i += 4) {
    n += std::memcmp(a.pixels.data() + i, b.pixels.data() + i, 4) != 0;
  }
  return n;
}

TextWatermark text(std::string s, float size_pct, WP position, float opacity, uint32_t padding) {
  TextWatermark t;
  t.text = std::move(s);
  t.font_size_pct = size_pct;
  t.position = position;
  t.opacity = opacity;
  t.padding = padding;
  return t;
}

// A background with some structure, so that blending mistakes show.
Image photo(uint32_t w, uint32_t h) {
  Image img = test::gradient(w, h, PixelLayout::rgba8);
  for (size_t i = 3; i < img.pixels.size(); i += 4) img.pixels.data()[i] = 255;
  return img;
}

// A quiet background for the stored pictures, so the text stays legible when one looks at them.
Image backdrop(uint32_t w, uint32_t h) {
  Image img = *Image::create(w, h, PixelLayout::rgba8);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = img.row(y) + size_t{x} * 4;
      p[0] = static_cast<uint8_t>(20 + y);
      p[1] = static_cast<uint8_t>(50 + x / 2);
      p[2] = 90;
      p[3] = 255;
    }
  }
  return img;
}

Image drawn(Image img, const TextWatermark& t) {
  if (t.tile) {
    EXPECT_TRUE(draw_tiled_text_watermark(img, t).ok());
  } else {
    draw_text_watermark(img, t);
  }
  return img;
}

TEST(EmbeddedFont, MetricsTheLayoutRelies) {
  auto font = effects::detail::Font::parse(embedded_font());
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->units_per_em(), 2048);
  EXPECT_EQ(font->ascender(), 2146);
  EXPECT_EQ(font->descender(), -555);
  EXPECT_FALSE(font->has_kern_table());
  EXPECT_EQ(font->kerning(font->glyph_index(U'A'), font->glyph_index(U'V')), 0);
  EXPECT_EQ(font->glyph_index(U'\uAC00'), 0u);  // no Hangul
  EXPECT_EQ(font->glyph_index(U'\n'), 0u);
  EXPECT_EQ(font->advance(0), 908);
  EXPECT_TRUE(font->load_outline(0).has_value());                         // glyph 0 is drawn
  EXPECT_FALSE(font->load_outline(font->glyph_index(U' ')).has_value());  // a space is empty
}

TEST(EmbeddedFont, EveryGlyphLiesInsideTheFontBox) {
  // The drawing skips glyphs whose font box misses the image, which needs this to hold in both
  // faces.
  struct Face {
    const char* what;
    std::span<const unsigned char> bytes;
    int min_outlines;
  };
  for (const Face f : {Face{"Roboto", embedded_font(), 3000},
                       Face{"fallback", effects::detail::embedded_fallback_font(), 17000}}) {
    auto font = effects::detail::Font::parse(f.bytes);
    ASSERT_TRUE(font.has_value()) << f.what;
    const effects::detail::GlyphBox all = font->face_box();
    int outlines = 0;
    for (uint32_t g = 0; g < font->glyph_count(); ++g) {
      auto box = font->load_outline(g);
      if (!box) continue;
      ++outlines;
      EXPECT_GE(box->xmin, all.xmin) << f.what << " " << g;
      EXPECT_GE(box->ymin, all.ymin) << f.what << " " << g;
      EXPECT_LE(box->xmax, all.xmax) << f.what << " " << g;
      EXPECT_LE(box->ymax, all.ymax) << f.what << " " << g;
    }
    EXPECT_GT(outlines, f.min_outlines) << f.what;
  }
}

TEST(EmbeddedFont, FallbackCoversHangulKanaAndHanja) {
  auto font = effects::detail::Font::parse(effects::detail::embedded_fallback_font());
  ASSERT_TRUE(font.has_value());
  EXPECT_EQ(font->units_per_em(), 1000);
  // Hangul syllables and jamo, hiragana, katakana, Hanja, CJK and full-width punctuation: each
  // mapped to a glyph with an outline.
  for (char32_t c : {U'\uAC00', U'\uC11C', U'\uC6B8', U'\uD7A3', U'\u3131', U'\u3042', U'\u30A2',
                     U'\u65E5', U'\u6771', U'\u4EAC', U'\u3001', U'\uFF01', U'\u203B'}) {
    const uint32_t g = font->glyph_index(c);
    EXPECT_NE(g, 0u) << static_cast<uint32_t>(c);
    EXPECT_TRUE(font->load_outline(g).has_value()) << static_cast<uint32_t>(c);
  }
  // Emoji and private use stay unmapped, so they keep Roboto's glyph 0.
  EXPECT_EQ(font->glyph_index(U'\U0001F600'), 0u);
  EXPECT_EQ(font->glyph_index(U'\uE000'), 0u);
}

TEST(EmbeddedFont, DamagedFontIsRefused) {
  auto bytes = embedded_font();
  EXPECT_FALSE(effects::detail::Font::parse(bytes.first(100)).has_value());
  EXPECT_FALSE(effects::detail::Font::parse({}).has_value());
}

// Compares with a stored picture; KIV_UPDATE_FIXTURES=1 writes the picture instead.
void expect_picture(const Image& img, const std::string& name) {
  const char* data = std::getenv("KIV_TEST_DATA");
  const std::string path = std::string(data != nullptr ? data : ".") + "/data/" + name;
  if (std::getenv("KIV_UPDATE_FIXTURES") != nullptr) {
    ASSERT_TRUE(test::write_png(path, img)) << path;
    return;
  }
  auto expected = test::read_png(path);
  ASSERT_TRUE(expected.has_value()) << path;
  EXPECT_TRUE(same_pixels(img, *expected))
      << name << ": " << changed_pixels(img, *expected) << " pixels differ";
}

TEST(TextWatermark, AnchoredPicture) {
  // 30 % of 48 = 14.4 pixels per line; bottom-right, padding 4, shadow, 80 % opacity, orange.
  TextWatermark t = text("Kiv 7\xC3\xA4!", 30, WP::bottom_right, 0.8f, 4);
  t.color = {255, 160, 0};
  expect_picture(drawn(backdrop(120, 48), t), "text_anchored.png");
}

TEST(TextWatermark, TiledPicture) {
  TextWatermark t = text("Kiv", 20, WP::top_left, 1, 0);
  t.tile = true;
  t.color = {40, 200, 255};
  expect_picture(drawn(backdrop(160, 100), t), "text_tiled.png");
}

// FNV-1a over the pixels, for renders too many to store as pictures.
uint64_t pixel_hash(const Image& img) {
  uint64_t h = 14695981039346656037ull;
  for (size_t i = 0; i < img.pixels.size(); ++i) {
    h = (h ^ img.pixels.data()[i]) * 1099511628211ull;
  }
  return h;
}

TEST(TextWatermark, LatinRendersStayAsTheyWere) {
  // Renders of text the embedded font maps (and of characters no embedded face maps), hashed
  // once and kept: any change to how these are laid out or drawn shows here.
  struct Case {
    const char* what;
    TextWatermark mark;
    bool tile;
    uint64_t hash;
  };
  TextWatermark orange = text("\xC2\xA9 2026 Corvela", 6, WP::bottom_right, 0.8f, 12);
  orange.color = {255, 160, 0};
  TextWatermark plain =
      text("Corvela 2026 \xE2\x80\x94 \xC3\x84\xC3\xB6\xC3\x9F Wq!", 9, WP::center, 1, 0);
  plain.shadow = false;
  const TextWatermark unmapped =
      text("Wq\n\xEE\x80\x80X\xF0\x9F\x98\x80", 12, WP::top_left, 0.6f, 3);
  TextWatermark faint = text("Kiv \xC2\xA9", 12, WP::top_left, 0.5f, 0);
  faint.color = {40, 200, 255};
  const Case cases[] = {
      {"copyright line, bottom-right", orange, false, 901822239746803000ull},
      {"copyright line, tiled", orange, true, 5808861069000838773ull},
      {"accents and a dash, centred", plain, false, 14889599709736756457ull},
      {"accents and a dash, tiled", plain, true, 17967907587353668654ull},
      {"line feed, private use and emoji as glyph 0", unmapped, false, 10992002679061743658ull},
      {"line feed, private use and emoji, tiled", unmapped, true, 9065427460908630817ull},
      {"faint, tiled", faint, true, 12902742968342628556ull},
  };
  const Image base = photo(320, 200);
  for (const auto& c : cases) {
    TextWatermark t = c.mark;
    t.tile = c.tile;
    const Image out = drawn(base, t);
    EXPECT_FALSE(same_pixels(out, base)) << c.what;
    EXPECT_EQ(pixel_hash(out), c.hash) << c.what;
  }
}

// Where one character of a text drawn at the top-left corner (padding 0) of a W x H image must
// put its ink: the box of its glyph outline in image pixels, from the face that draws it.
struct InkBox {
  char32_t c = 0;
  bool from_fallback = false;
  bool has_outline = false;
  float left = 0, top = 0, right = 0, bottom = 0;
};

std::vector<InkBox> expected_boxes(const std::u32string& chars, float px) {
  auto roboto = effects::detail::Font::parse(embedded_font());
  auto fallback = effects::detail::Font::parse(effects::detail::embedded_fallback_font());
  EXPECT_TRUE(roboto && fallback);
  if (!roboto || !fallback) return {};
  const float s = px / static_cast<float>(roboto->ascender() - roboto->descender());
  const float baseline = static_cast<float>(roboto->ascender()) * s;
  const float em = static_cast<float>(roboto->units_per_em());
  std::vector<InkBox> out;
  float pen = 0;
  for (char32_t c : chars) {
    InkBox b;
    b.c = c;
    uint32_t g = roboto->glyph_index(c);
    const effects::detail::Font* face = &*roboto;
    float scale = s;
    if (g == 0 && fallback->glyph_index(c) != 0) {
      face = &*fallback;
      g = fallback->glyph_index(c);
      scale = s * em / static_cast<float>(fallback->units_per_em());  // Roboto's em
      b.from_fallback = true;
    }
    if (auto box = face->load_outline(g)) {
      b.has_outline = true;
      b.left = pen + static_cast<float>(box->xmin) * scale;
      b.right = pen + static_cast<float>(box->xmax) * scale;
      b.top = baseline - static_cast<float>(box->ymax) * scale;
      b.bottom = baseline - static_cast<float>(box->ymin) * scale;
    }
    out.push_back(b);
    pen += static_cast<float>(face->advance(g)) * scale;
  }
  return out;
}

bool inked(const Image& img, uint32_t x, uint32_t y) {
  return pixel(img, x, y) != Rgba{0, 0, 0, 255};
}

TEST(TextWatermark, CharactersRobotoLacksComeFromTheFallbackOnOneBaseline) {
  // White ink on black, no shadow: every glyph's ink fills its own outline box (reaching each
  // edge) and nothing is drawn outside the boxes. Drawn with Roboto's glyph 0, the Hangul would
  // leave its box's right part and top empty, and every glyph after it would sit elsewhere.
  struct Case {
    const char* what;
    const char* utf8;
    std::u32string chars;
  };
  const Case cases[] = {
      {"Hangul in a copyright line", "\xC2\xA9 \xEC\x84\x9C\xEC\x9A\xB8 2026 Corvela",
       U"\u00A9 \uC11C\uC6B8 2026 Corvela"},
      {"Hangul first, Latin after", "\xEC\x84\x9C\xEC\x9A\xB8 Seoul", U"\uC11C\uC6B8 Seoul"},
      {"kana and Hanja", "\xE6\x9D\xB1\xE4\xBA\xAC \xE3\x81\x82\xE3\x82\xA2 Tokyo",
       U"\u6771\u4EAC \u3042\u30A2 Tokyo"},
  };
  for (const auto& c : cases) {
    const Image black = test::solid_rgba(600, 100, {0, 0, 0, 255});
    TextWatermark t = text(c.utf8, 30, WP::top_left, 1, 0);
    t.shadow = false;
    const Image out = drawn(black, t);
    const std::vector<InkBox> boxes = expected_boxes(c.chars, 30);  // 30 % of 100 pixels
    ASSERT_EQ(boxes.size(), c.chars.size());
    // A pixel takes the coverage of the cell whose left (top) edge lies in it, and cells are
    // not aligned with pixels: ink may sit up to two pixels left of (above) the exact edge.
    const auto in_box = [](const InkBox& b, uint32_t x, uint32_t y) {
      const float fx = static_cast<float>(x), fy = static_cast<float>(y);
      return fx >= std::floor(b.left) - 2 && fx <= std::ceil(b.right) + 1 &&
             fy >= std::floor(b.top) - 2 && fy <= std::ceil(b.bottom) + 1;
    };
    for (const InkBox& b : boxes) {
      if (!b.has_outline) continue;
      char code[16];
      std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(b.c));
      const std::string who =
          std::string(c.what) + ", " + code + (b.from_fallback ? " (fallback)" : "");
      bool left = false, right = false, top = false, bottom = false;
      for (uint32_t y = 0; y < out.height; ++y) {
        for (uint32_t x = 0; x < out.width; ++x) {
          if (!inked(out, x, y) || !in_box(b, x, y)) continue;
          const float fx = static_cast<float>(x), fy = static_cast<float>(y);
          left |= fx >= b.left - 2 && fx <= b.left + 1;
          right |= fx >= b.right - 2 && fx <= b.right + 1;
          top |= fy >= b.top - 2 && fy <= b.top + 1;
          bottom |= fy >= b.bottom - 2 && fy <= b.bottom + 1;
        }
      }
      EXPECT_TRUE(left && right && top && bottom)
          << who << ": ink reaches left " << left << ", right " << right << ", top " << top
          << ", bottom " << bottom;
    }
    size_t stray = 0;
    for (uint32_t y = 0; y < out.height; ++y) {
      for (uint32_t x = 0; x < out.width; ++x) {
        if (!inked(out, x, y)) continue;
        stray += std::none_of(boxes.begin(), boxes.end(),
                              [&](const InkBox& b) { return b.has_outline && in_box(b, x, y); });
      }
    }
    EXPECT_EQ(stray, 0u) << c.what;
  }
}

TEST(TextWatermark, LatinBeforeAFallbackCharacterIsDrawnAsAlone) {
  // "Corvela 2026 © 서울" and "Corvela 2026 © " at the top-left, shadow on: left of the Hangul's
  // box both are the same pixels, and the Latin-only text draws nothing right of it.
  const Image base = photo(500, 100);
  const TextWatermark latin = text("Corvela 2026 \xC2\xA9 ", 30, WP::top_left, 0.8f, 6);
  TextWatermark mixed = latin;
  mixed.text += "\xEC\x84\x9C\xEC\x9A\xB8";
  const Image a = drawn(base, latin);
  const Image b = drawn(base, mixed);
  const std::vector<InkBox> boxes = expected_boxes(U"Corvela 2026 \u00A9 \uC11C", 30);
  ASSERT_TRUE(boxes.back().from_fallback);
  const uint32_t split = static_cast<uint32_t>(std::floor(boxes.back().left)) + 6 - 2;
  ASSERT_LT(split, 500u);
  size_t differ_left = 0, latin_right = 0;
  for (uint32_t y = 0; y < 100; ++y) {
    for (uint32_t x = 0; x < 500; ++x) {
      if (x < split) differ_left += pixel(a, x, y) != pixel(b, x, y);
      if (x >= split) latin_right += pixel(a, x, y) != pixel(base, x, y);
    }
  }
  EXPECT_EQ(differ_left, 0u);
  EXPECT_EQ(latin_right, 0u);
  EXPECT_FALSE(same_pixels(a, b));
}

TEST(TextWatermark, HangulPictures) {
  // "© 서울 2026 Corvela": anchored with its shadow, and tiled.
  struct Case {
    const char* name;
    bool tile;
  };
  for (const Case c :
       {Case{"text_hangul_anchored.png", false}, Case{"text_hangul_tiled.png", true}}) {
    TextWatermark t = text("\xC2\xA9 \xEC\x84\x9C\xEC\x9A\xB8 2026 Corvela", c.tile ? 12 : 20,
                           WP::center, 0.9f, 0);
    t.tile = c.tile;
    t.color = {255, 230, 120};
    expect_picture(drawn(backdrop(200, 90), t), c.name);
  }
}

TEST(TextWatermark, NothingToDraw) {
  const Image base = photo(80, 50);
  struct Case {
    const char* what;
    TextWatermark mark;
    bool tiled_too;
  };
  const Case cases[] = {
      {"opacity 0", text("Hello", 20, WP::center, 0, 0), true},
      {"negative opacity", text("Hello", 20, WP::center, -1, 0), true},
      {"empty text", text("", 20, WP::center, 1, 0), true},
      {"only spaces", text("    ", 20, WP::center, 1, 0), true},
      {"padded outside the image", text("Hello", 20, WP::top_left, 1, 5000), false},
  };
  for (const auto& c : cases) {
    for (bool tile : {false, true}) {
      if (tile && !c.tiled_too) continue;
      TextWatermark t = c.mark;
      t.tile = tile;
      EXPECT_TRUE(same_pixels(drawn(base, t), base)) << c.what << (tile ? " (tiled)" : "");
    }
  }
}

TEST(TextWatermark, FontSizeIsLimited) {
  const Image base = photo(120, 80);
  struct Case {
    float given, acts_as;
  };
  for (const Case c : {Case{0.1f, 0.5f}, Case{-4.0f, 0.5f}, Case{50.0f, 30.0f}}) {
    for (bool tile : {false, true}) {
      TextWatermark a = text("Ab", c.given, WP::top_left, 1, 2);
      TextWatermark b = text("Ab", c.acts_as, WP::top_left, 1, 2);
      a.tile = b.tile = tile;
      EXPECT_TRUE(same_pixels(drawn(base, a), drawn(base, b))) << c.given;
    }
  }
}

TEST(TextWatermark, UnmappedCharactersUseGlyphZero) {
  const Image base = photo(120, 40);
  // Characters neither embedded face maps: emoji and private use.
  const TextWatermark emoji = text("\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 30, WP::center, 1, 0);
  const TextWatermark private_use = text("\xEE\x80\x80\xEE\x80\x81", 30, WP::center, 1, 0);
  const Image a = drawn(base, emoji);
  EXPECT_GT(changed_pixels(a, base), 0u);
  EXPECT_TRUE(same_pixels(a, drawn(base, private_use)));
}

TEST(TextWatermark, BytesThatAreNotUtf8DrawOneReplacementPerMaximalSubpart) {
  const Image base = photo(160, 40);
  const std::pair<const char*, const char*> cases[] = {
      {"A\xE2\x80"
       "b",
       "A\xEF\xBF\xBD"
       "b"},  // cut short: one for the two bytes
      {"A\xF0\x9F\x98"
       "b",
       "A\xEF\xBF\xBD"
       "b"},
      {"A\xC0\xAF"
       "b",
       "A\xEF\xBF\xBD\xEF\xBF\xBD"
       "b"},  // C0 begins nothing
  };
  for (const auto& [bytes, replaced] : cases) {
    const Image a = drawn(base, text(bytes, 30, WP::center, 1, 0));
    EXPECT_TRUE(same_pixels(a, drawn(base, text(replaced, 30, WP::center, 1, 0))))
        << testing::PrintToString(std::string(bytes));
  }
}

TEST(TextWatermark, AnchoredTextIsOpaqueWhereItDraws) {
  // On a transparent image every touched pixel becomes opaque, shadow included.
  Image clear = test::solid_rgba(90, 40, {0, 0, 0, 0});
  Image out = drawn(clear, text("Wq", 40, WP::center, 0.5f, 0));
  size_t touched = 0;
  for (uint32_t y = 0; y < out.height; ++y) {
    for (uint32_t x = 0; x < out.width; ++x) {
      const Rgba p = pixel(out, x, y);
      if (p[3] == 0) continue;
      ++touched;
      EXPECT_EQ(p[3], 255);
      // White at alpha 127 at most: no channel beyond 127 * 255 / 255.
      EXPECT_LE(p[0], 127);
    }
  }
  EXPECT_GT(touched, 50u);
}

TEST(TextWatermark, ShadowIsDrawnTwoPixelsDownRight) {
  // White text over white: only the shadow shows, as the text shifted by (2, 2) where the text
  // itself does not cover it.
  const Image white = test::solid_rgba(400, 200, {255, 255, 255, 255});
  TextWatermark with = text("I", 30, WP::top_left, 1, 3);
  TextWatermark without = with;
  without.shadow = false;
  without.color = {0, 0, 0};
  const Image shadow = drawn(white, with);
  const Image black = drawn(white, without);
  size_t shifted = 0;
  for (uint32_t y = 0; y + 2 < 200; ++y) {
    for (uint32_t x = 0; x + 2 < 400; ++x) {
      const Rgba ink = pixel(black, x, y);
      if (ink[0] == 0) {  // fully inside the glyph: its shadow is fully dark at (x + 2, y + 2)
        ++shifted;
        const Rgba s = pixel(shadow, x + 2, y + 2);
        const bool covered_by_text = pixel(black, x + 2, y + 2)[0] < 255;
        if (!covered_by_text) {
          EXPECT_EQ(s, (Rgba{75, 75, 75, 255})) << x << "," << y;
        }
      }
    }
  }
  EXPECT_GT(shifted, 20u);
}

TEST(TiledTextWatermark, CoversTheImageAndIgnoresPositionAndPadding) {
  const Image base = photo(200, 160);
  TextWatermark a = text("Tile", 6, WP::top_left, 1, 0);
  a.tile = true;
  TextWatermark b = a;
  b.position = WP::bottom_right;
  b.padding = 70;
  const Image out = drawn(base, a);
  EXPECT_TRUE(same_pixels(out, drawn(base, b)));
  // Every 50 x 40 block holds stamped pixels.
  for (uint32_t by = 0; by < 160; by += 40) {
    for (uint32_t bx = 0; bx < 200; bx += 50) {
      bool any = false;
      for (uint32_t y = by; y < by + 40 && !any; ++y) {
        any = std::memcmp(out.row(y) + bx * 4, base.row(y) + bx * 4, 50 * 4) != 0;
      }
      EXPECT_TRUE(any) << "block at " << bx << "," << by;
    }
  }
}

TEST(TiledTextWatermark, StampIsOpaqueAndDarkensWithOpacity) {
  // White text at opacity 0.5: stamped pixels are mid-grey and opaque whatever lies beneath.
  TextWatermark t = text("HH", 10, WP::center, 0.5f, 0);
  t.tile = true;
  t.shadow = false;
  const Image photo_a = photo(150, 150);
  const Image photo_b = test::solid_rgba(150, 150, {255, 0, 0, 0});
  const Image a = drawn(photo_a, t);
  const Image b = drawn(photo_b, t);
  int brightest = 0;
  size_t stamped = 0;
  for (uint32_t y = 0; y < 150; ++y) {
    for (uint32_t x = 0; x < 150; ++x) {
      if (pixel(a, x, y) == pixel(photo_a, x, y)) continue;
      ++stamped;
      ASSERT_EQ(pixel(a, x, y), pixel(b, x, y)) << x << "," << y;
      EXPECT_EQ(pixel(a, x, y)[3], 255);
      brightest = std::max(brightest, pixel(a, x, y)[0]);
    }
  }
  EXPECT_GT(stamped, 100u);
  EXPECT_EQ(brightest, 127);
}

TEST(TiledTextWatermark, OversizedCanvasFails) {
  // 30 % of 2000 pixels per line and 3000 characters make a canvas far beyond 1 GiB.
  Image img = test::solid_rgba(2000, 2000, {0, 0, 0, 255});
  TextWatermark t = text(std::string(3000, 'W'), 30, WP::center, 1, 0);
  t.tile = true;
  auto result = draw_tiled_text_watermark(img, t);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(pipeline_error_message(result.error()),
            "other: tiled text watermark canvas of 1194228 x 608 pixels exceeds the 1024 MiB "
            "limit");

  Effects e;
  e.text_watermark = t;
  auto staged = apply_effects(std::move(img), e);
  ASSERT_FALSE(staged.ok());
  EXPECT_EQ(staged.error().message, result.error().message);
}

}  // namespace
}  // namespace kiv
