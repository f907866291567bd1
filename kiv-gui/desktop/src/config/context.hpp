// The application context: everything the host needs before a window exists, built once.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "config/app_config.hpp"
#include "config/assets.hpp"
#include "config/permissions.hpp"

namespace kiv::desktop::config {

struct WindowIcon {
  int width = 0, height = 0;
  std::span<const uint8_t> rgba;  // rows top to bottom, 8-bit RGBA, referred to in place
};

struct ApplicationContext {
  AppConfig config;
  WindowIcon default_icon;
  std::unique_ptr<UiAssetSet> assets;
  PermissionAuthority permissions;
};

// Builds the whole context from compiled-in data and the given asset set. A compiled-in text
// that does not parse throws std::invalid_argument.
ApplicationContext generated_context(UiAssetSet assets);

// The 16 x 16 window icon (1,024 bytes).
std::span<const uint8_t> window_icon_rgba();

}  // namespace kiv::desktop::config
