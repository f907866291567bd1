// generated_context: the application context assembled from compiled-in values.
#include "config/context.hpp"

#include <stdexcept>

#include "kiv/version.hpp"

namespace kiv::desktop::config {

namespace {
constexpr const char* kAuthors = "QUELLORN <contact@quellorn.dev>";
constexpr const char* kDescription =
    "Corvela is the graphical interface of the kiv image-processing application.";
constexpr const char* kPackageName = "kiv-gui";
}  // namespace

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
  main.maximizable = true;
  main.minimizable = true;
  main.closable = true;
  main.title = "Corvela — Image Resizer";
  main.fullscreen = false;
  main.focus = true;
  main.transparent = false;
  main.maximized = false;
  main.visible = false;  // shown by the setup hook once the page is loading
  main.decorations = true;
  main.private_browsing = false;
  main.zoom_hotkeys = false;
  main.background = Rgba{0x0e, 0x11, 0x17, 0xff};
  cfg.windows.push_back(std::move(main));

  cfg.build.dev_url = "http://localhost:1430";
  check_http_url(cfg.build.dev_url);

  cfg.build.frontend_dist = "../dist";
  cfg.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.ico"};

  PackageInfo package;
  package.name = cfg.identity.product_name;
  {
    std::string version_copy = cfg.identity.version;
    package.version = parse_semver(version_copy);
  }
  package.authors = kAuthors;
  package.description = kDescription;
  package.package_name = kPackageName;

  PermissionAuthority permissions = default_permissions();

  WindowIcon icon;
  icon.width = 16;
  icon.height = 16;
  icon.rgba = window_icon_rgba();
  if (icon.rgba.size() != 16 * 16 * 4)
    throw std::invalid_argument("window icon is not 16 x 16 RGBA");

  return ApplicationContext{std::move(cfg), std::move(package), icon,
                            std::make_unique<UiAssetSet>(std::move(assets)),
                            std::move(permissions)};
}

}  // namespace kiv::desktop::config
