// Revealing files through the file manager's D-Bus interface, with GIO's default handler for
// folders as the fallback.
#include <gio/gio.h>

#include <string>

#include "platform/file_revealer.hpp"

namespace kiv::desktop::platform {
namespace {

// Owns a GError that a GLib call fills through &err.error and frees it when it goes out of scope;
// text() falls back to "unknown error" when no GError was set, as when reveal skips the launch
// because the folder URI came out empty.
struct GErrorText {
  GError* error = nullptr;
  ~GErrorText() {
    if (error != nullptr) g_error_free(error);
  }
  std::string text() const { return error != nullptr ? error->message : "unknown error"; }
};

std::string uri_of(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  if (uri == nullptr) return {};
  std::string out(uri);
  g_free(uri);
  return out;
}

// "/p/a.png" gives "/p"; a bare name gives ".", which uri_of then cannot turn into a URI.
std::string folder_of(const std::string& path) {
  gchar* dir = g_path_get_dirname(path.c_str());
  std::string out(dir);
  g_free(dir);
  return out;
}

class FileManagerRevealer final : public FileRevealer {
 public:
  PlatformStatus reveal(const std::string& path, bool is_folder) override {
    const std::string uri = uri_of(path);
    // The file manager is asked first; the default handler is tried only when the URI could not be
    // made or the D-Bus call failed.
    if (!uri.empty() && show_over_dbus(uri, is_folder)) return {};
    // Only a folder is ever opened with the default handler.
    const std::string folder_uri = uri_of(is_folder ? path : folder_of(path));
    GErrorText err;
    if (!folder_uri.empty() &&
        g_app_info_launch_default_for_uri(folder_uri.c_str(), nullptr, &err.error)) {
      return {};
    }
    return PlatformError{err.text()};
  }

 private:
  // True only when the file manager replied: no session bus, no such service or no answer within
  // 3000 ms all give false, so reveal falls back.
  static bool show_over_dbus(const std::string& uri, bool is_folder) {
    GErrorText err;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err.error);
    if (bus == nullptr) return false;
    const gchar* uris[] = {uri.c_str(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", is_folder ? "ShowFolders" : "ShowItems",
        g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
        &err.error);
    // The bus reference from g_bus_get_sync is dropped whether or not the call got a reply.
    g_object_unref(bus);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
  }
};

}  // namespace

std::shared_ptr<FileRevealer> make_file_manager_revealer() {
  return std::make_shared<FileManagerRevealer>();
}

}  // namespace kiv::desktop::platform
