// A stand-in file manager for the real-window tests: it owns org.freedesktop.FileManager1 on the
// session bus and appends one line per call ("ShowItems file:///...") to the file it is given.
// It writes "ready" to a second file once the name is owned, and quits on SIGTERM.
// usage: kiv_fake_file_manager LOG_FILE READY_FILE
#include <gio/gio.h>
#include <glib-unix.h>

#include <cstdio>
#include <string>

namespace {

// All three methods take the same (as, s) arguments, so on_call can unpack any of them with one
// format and logs each under its own method name.
const char* const kIntrospection =
    "<node><interface name='org.freedesktop.FileManager1'>"
    "<method name='ShowFolders'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/></method>"
    "<method name='ShowItems'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/></method>"
    "<method name='ShowItemProperties'><arg type='as' direction='in'/><arg type='s' "
    "direction='in'/></method>"
    "</interface></node>";

std::string log_path;
std::string ready_path;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* parameters, GDBusMethodInvocation* invocation, gpointer) {
  GVariantIter* uris = nullptr;
  const gchar* startup = nullptr;
  // The iterator from "as" is a new allocation that must be freed; "&s" borrows the string from
  // parameters, so startup needs no freeing.
  g_variant_get(parameters, "(as&s)", &uris, &startup);
  // Opening in append mode for each call means every call's lines are on disk once it returns; if
  // the open fails, the call is still answered.
  if (FILE* out = std::fopen(log_path.c_str(), "a")) {
    const gchar* uri = nullptr;
    while (g_variant_iter_next(uris, "&s", &uri)) std::fprintf(out, "%s %s\n", method, uri);
    std::fclose(out);
  }
  g_variant_iter_free(uris);
  // A null value returns an empty reply, so every call gets a reply.
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

const GDBusInterfaceVTable kVTable = {on_call, nullptr, nullptr, {nullptr}};

void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* info = static_cast<GDBusNodeInfo*>(data);
  // Registering here, when the connection arrives, puts the object on the bus before on_name
  // writes the ready file. interfaces[0] is the single interface in kIntrospection.
  g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", info->interfaces[0],
                                    &kVTable, nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  if (FILE* out = std::fopen(ready_path.c_str(), "w")) {
    std::fputs("ready\n", out);
    std::fclose(out);
  }
}

// When the name is lost or cannot be owned, the loop quits and main still returns 0.
void on_lost(GDBusConnection*, const gchar*, gpointer loop) {
  std::fputs("fake file manager: the bus name could not be owned\n", stderr);
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

gboolean on_term(gpointer loop) {
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
  // Removing the source means a second SIGTERM gets no handler from here.
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: kiv_fake_file_manager LOG_FILE READY_FILE\n", stderr);
    return 2;
  }
  log_path = argv[1];
  ready_path = argv[2];
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_unix_signal_add(SIGTERM, on_term, loop);
  guint owner =
      g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.FileManager1",
                     G_BUS_NAME_OWNER_FLAGS_NONE, on_bus, on_name, on_lost, info, nullptr);
  g_main_loop_run(loop);
  g_bus_unown_name(owner);
  g_main_loop_unref(loop);
  g_dbus_node_info_unref(info);
  return 0;
}
