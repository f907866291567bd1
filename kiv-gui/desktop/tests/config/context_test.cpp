// The compiled-in application context.
#include "config/context.hpp"

#include <gtest/gtest.h>

#include "kiv/version.hpp"

using namespace kiv::desktop::config;

TEST(Context, Identity) {
  // An empty asset set is enough; the context still holds a non-null asset pointer.
  ApplicationContext ctx = generated_context(UiAssetSet{});
  EXPECT_EQ(ctx.config.identity.product_name, "Corvela");
  EXPECT_EQ(ctx.config.identity.version, kiv::kVersion);
  EXPECT_EQ(ctx.config.identity.identifier, "com.quellorn.corvela");
  EXPECT_EQ(ctx.config.identity.identifier.size(), 20u);
  ASSERT_NE(ctx.assets, nullptr);
}

TEST(Context, TheOneWindowMain) {
  ApplicationContext ctx = generated_context(UiAssetSet{});
  ASSERT_EQ(ctx.config.windows.size(), 1u);
  // Windows are found by exact label; an unknown label gives nullptr.
  const WindowConfig* w = find_window(ctx.config, "main");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(find_window(ctx.config, "other"), nullptr);
  EXPECT_TRUE(w->create_at_startup);
  EXPECT_EQ(w->url, "index.html");
  EXPECT_EQ(w->title, "Corvela \xE2\x80\x94 Image Resizer");
  EXPECT_EQ(w->width, 1280);
  EXPECT_EQ(w->height, 820);
  EXPECT_EQ(w->min_width, 960);
  EXPECT_EQ(w->min_height, 640);
  EXPECT_FALSE(w->max_width.has_value());
  EXPECT_FALSE(w->max_height.has_value());
  EXPECT_FALSE(w->x.has_value());
  EXPECT_FALSE(w->center);
  EXPECT_FALSE(w->visible);
  EXPECT_TRUE(w->focus);
  EXPECT_TRUE(w->resizable);
  EXPECT_TRUE(w->decorations);
  EXPECT_TRUE(w->drag_drop);
  EXPECT_FALSE(w->zoom_hotkeys);
  EXPECT_FALSE(w->private_browsing);
  EXPECT_FALSE(w->user_agent.has_value());
  EXPECT_FALSE(w->data_directory.has_value());
  EXPECT_EQ(w->background.r, 0x0e);
  EXPECT_EQ(w->background.g, 0x11);
  EXPECT_EQ(w->background.b, 0x17);
  EXPECT_EQ(w->background.a, 0xff);
}

TEST(Context, WindowIconIsARoundedNavyToIndigoSquareWithAWhiteInitial) {
  ApplicationContext ctx = generated_context(UiAssetSet{});
  const WindowIcon& icon = ctx.default_icon;
  // 16 x 16 pixels x 4 channels = 1024 bytes.
  ASSERT_EQ(icon.width, 16);
  ASSERT_EQ(icon.height, 16);
  ASSERT_EQ(icon.rgba.size(), 1024u);
  // Pixels are stored row by row, 4 bytes each, with alpha at index 3; for example, (8, 0) starts
  // at byte 32.
  auto px = [&](int x, int y) { return &icon.rgba[static_cast<size_t>((y * 16 + x) * 4)]; };
  // The corners are fully transparent.
  for (auto [x, y] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}})
    EXPECT_EQ(px(x, y)[3], 0) << x << "," << y;
  // The pixels next to each corner are only partly transparent, which gives the rounded edge.
  for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {14, 15}, {15, 14}}) {
    EXPECT_GT(px(x, y)[3], 0) << x << "," << y;
    EXPECT_LT(px(x, y)[3], 255) << x << "," << y;
  }
  EXPECT_EQ(px(8, 0)[3], 255);
  // Top-left is navy, bottom-right indigo: both blue-dominant, the latter brighter.
  const uint8_t* tl = px(2, 2);
  const uint8_t* br = px(13, 13);
  // Index 2 is blue and index 0 is red.
  EXPECT_GT(tl[2], tl[0]);
  EXPECT_GT(br[2], br[0]);
  EXPECT_GT(br[2], tl[2] + 60);
  // The left stroke of the letter is white; its hollow centre is not.
  const uint8_t* stroke = px(5, 8);
  EXPECT_GT(stroke[0], 200);
  EXPECT_GT(stroke[1], 200);
  EXPECT_GT(stroke[2], 200);
  EXPECT_LT(px(8, 8)[0], 160);
}

TEST(Context, SemanticVersions) {
  // Three dot-separated numbers, with an optional pre-release after '-' and build metadata after
  // '+'.
  EXPECT_EQ(parse_semver("1.1.0"), (SemVer{1, 1, 0, "", ""}));
  EXPECT_EQ(parse_semver("10.0.3-rc.1+build-7"), (SemVer{10, 0, 3, "rc.1", "build-7"}));
  // Leading zeros, missing or extra parts, non-digits, an empty suffix and a leading 'v' each make
  // it throw std::invalid_argument.
  for (const char* bad : {"", "1", "1.1", "1.1.0.0", "01.1.0", "1.x.0", "1.1.-1", "1.1.0-",
                          "1.1.0+", "1..0", "v1.1.0"})
    EXPECT_THROW(parse_semver(bad), std::invalid_argument) << bad;
}
