// The text watermark: the embedded font, the anchored and the tiled mode.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "codec_readers.hpp"
#include "codec_writers.hpp"
#include "effects/font.hpp"
#include "fixtures.hpp"
#include "kiv/effects.hpp"

namespace kiv {
namespace {

using Rgba = std::array<int, 4>;
using WP = WatermarkPosition;

Rgba pixel(const Image& img, uint32_t x, uint32_t y) { return test::rgba_at(img, x, y); }

bool same_pixels(const Image& a, const Image& b) {
  return a.width == b.width && a.height == b.height && a.pixels.size() == b.pixels.size() &&
         std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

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
  // The drawing skips glyphs whose font box misses the image, which needs this to hold.
  auto font = effects::detail::Font::parse(embedded_font());
  ASSERT_TRUE(font.has_value());
  const effects::detail::GlyphBox all = font->face_box();
  int outlines = 0;
  for (uint32_t g = 0; g < font->glyph_count(); ++g) {
    auto box = font->load_outline(g);
    if (!box) continue;
    ++outlines;
    EXPECT_GE(box->xmin, all.xmin) << g;
    EXPECT_GE(box->ymin, all.ymin) << g;
    EXPECT_LE(box->xmax, all.xmax) << g;
    EXPECT_LE(box->ymax, all.ymax) << g;
  }
  EXPECT_GT(outlines, 3000);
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
  const TextWatermark hangul = text("\xEA\xB0\x80\xEB\x82\x98", 30, WP::center, 1, 0);
  const TextWatermark private_use = text("\xEE\x80\x80\xEE\x80\x81", 30, WP::center, 1, 0);
  const Image a = drawn(base, hangul);
  EXPECT_GT(changed_pixels(a, base), 0u);
  EXPECT_TRUE(same_pixels(a, drawn(base, private_use)));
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
