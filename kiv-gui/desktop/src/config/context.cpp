// generated_context: the application context assembled from compiled-in values.
#include "config/context.hpp"

#include <stdexcept>

#include "kiv/version.hpp"

namespace kiv::desktop::config {

ApplicationContext generated_context(UiAssetSet assets) {
  AppConfig cfg;
  cfg.identity = Identity{"Corvela", kVersion, "com.quellorn.corvela"};

  WindowConfig main;
  main.label = "main";
  main.create_at_startup = true;
  main.url = "index.html";
  main.drag_drop = true;
  main.center = false;
  main.width = 1280;
  main.height = 820;
  main.min_width = 960;
  main.min_height = 640;
  main.resizable = true;
  main.closable = true;
  main.title = "Corvela — Image Resizer";
  main.fullscreen = false;
  main.focus = true;
  main.maximized = false;
  main.visible = false;  // shown by the setup hook once the page is loading
  main.decorations = true;
  main.private_browsing = false;
  main.zoom_hotkeys = false;
  main.background = Rgba{0x0e, 0x11, 0x17, 0xff};
  cfg.windows.push_back(std::move(main));

  parse_semver(cfg.identity.version);  // a version that is no semantic version stops the start

  PermissionAuthority permissions = default_permissions();

  WindowIcon icon;
  icon.width = 16;
  icon.height = 16;
  icon.rgba = window_icon_rgba();
  if (icon.rgba.size() != 16 * 16 * 4)
    throw std::invalid_argument("window icon is not 16 x 16 RGBA");

  return ApplicationContext{std::move(cfg), icon, std::make_unique<UiAssetSet>(std::move(assets)),
                            std::move(permissions)};
}

}  // namespace kiv::desktop::config
