// The shell, dialog and file-system services offered to the page.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/permissions.hpp"
#include "host/dialog_filters.hpp"
#include "host/host.hpp"
#include "host/scripts.hpp"
#include "kiv/json.hpp"

namespace kiv::desktop::host {
namespace {

const json::Value* member(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && !v->is_null() ? v : nullptr;
}

std::string text_or(const json::Value& args, std::string_view key, std::string fallback) {
  const json::Value* v = member(args, key);
  return v && v->type() == json::Type::string ? v->as_string() : fallback;
}

bool flag(const json::Value& args, std::string_view key) {
  const json::Value* v = member(args, key);
  return v && v->type() == json::Type::boolean && v->as_bool();
}

GtkWindow* parent_of(const ServiceCall& call) {
  return call.window ? GTK_WINDOW(call.window->native_window()) : nullptr;
}

bool add_extension_pattern(GtkFileFilter* filter, const std::string& ext) {
  std::optional<std::string> pattern = extension_glob(ext);
  if (pattern) gtk_file_filter_add_pattern(filter, pattern->c_str());
  return pattern.has_value();
}

void add_filters(GtkFileChooser* chooser, const json::Value& args) {
  const json::Value* filters = member(args, "filters");
  if (!filters || filters->type() != json::Type::array) return;
  for (const json::Value& f : filters->items()) {
    if (f.type() != json::Type::object) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_or(f, "name", "").c_str());
    bool any = false;
    if (const json::Value* exts = member(f, "extensions");
        exts && exts->type() == json::Type::array)
      for (const json::Value& e : exts->items())
        if (e.type() == json::Type::string)
          any = add_extension_pattern(filter, e.as_string()) || any;
    if (any) {
      gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
    } else {
      g_object_ref_sink(filter);
      g_object_unref(filter);
    }
  }
}

// A file chooser answered from its "response" signal; the answer is written by answer().
void run_chooser(GtkFileChooserNative* dialog, Responder responder,
                 std::function<std::string(GtkFileChooser*, bool accepted)> answer) {
  struct Pending {
    Responder responder;
    std::function<std::string(GtkFileChooser*, bool)> answer;
  };
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->responder.resolve(p->answer(GTK_FILE_CHOOSER(d), response == GTK_RESPONSE_ACCEPT));
        g_object_unref(d);  // the reference taken when the dialog was made
      }),
      new Pending{std::move(responder), std::move(answer)},
      [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags{});
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void open_dialog(ServiceCall call) {
  bool directory = flag(call.args, "directory");
  bool multiple = flag(call.args, "multiple") && !directory;
  std::string title = text_or(call.args, "title", directory ? "Select a folder" : "Open");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent_of(call),
      directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  if (std::string start = text_or(call.args, "defaultPath", ""); !start.empty()) {
    if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR))
      gtk_file_chooser_set_current_folder(chooser, start.c_str());
    else
      gtk_file_chooser_set_filename(chooser, start.c_str());
  }
  if (!directory) add_filters(chooser, call.args);
  run_chooser(dialog, std::move(call.responder), [multiple](GtkFileChooser* c, bool accepted) {
    json::Writer w;
    if (!accepted) return std::string("null");
    if (multiple) {
      w.begin_array();
      GSList* files = gtk_file_chooser_get_filenames(c);
      for (GSList* it = files; it; it = it->next) w.string(static_cast<const char*>(it->data));
      g_slist_free_full(files, g_free);
      w.end_array();
    } else {
      gchar* f = gtk_file_chooser_get_filename(c);
      if (f)
        w.string(f);
      else
        w.null();
      g_free(f);
    }
    return w.take();
  });
}

void save_dialog(ServiceCall call) {
  std::string title = text_or(call.args, "title", "Save");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title.c_str(), parent_of(call), GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  if (std::string start = text_or(call.args, "defaultPath", ""); !start.empty()) {
    gchar* dir = g_path_get_dirname(start.c_str());
    gchar* base = g_path_get_basename(start.c_str());
    if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
    gtk_file_chooser_set_current_name(chooser, base);
    g_free(dir);
    g_free(base);
  }
  add_filters(chooser, call.args);
  run_chooser(dialog, std::move(call.responder), [](GtkFileChooser* c, bool accepted) {
    json::Writer w;
    gchar* f = accepted ? gtk_file_chooser_get_filename(c) : nullptr;
    if (f)
      w.string(f);
    else
      w.null();
    g_free(f);
    return w.take();
  });
}

// A message (OK) or a yes/no question; the question answers true only for yes.
void message_dialog(ServiceCall call, bool question) {
  std::string kind = text_or(call.args, "kind", "info");
  GtkMessageType type = question            ? GTK_MESSAGE_QUESTION
                        : kind == "warning" ? GTK_MESSAGE_WARNING
                        : kind == "error"   ? GTK_MESSAGE_ERROR
                                            : GTK_MESSAGE_INFO;
  GtkWidget* dialog = gtk_message_dialog_new(
      parent_of(call),
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
      question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s",
      text_or(call.args, "message", "").c_str());
  std::string title = text_or(call.args, "title", "");
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  struct Pending {
    Responder responder;
    bool question;
  };
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
        auto* p = static_cast<Pending*>(data);
        p->responder.resolve(p->question ? (response == GTK_RESPONSE_YES ? "true" : "false")
                                         : "null");
        gtk_widget_destroy(GTK_WIDGET(d));
      }),
      new Pending{std::move(call.responder), question},
      [](gpointer data, GClosure*) { delete static_cast<Pending*>(data); }, GConnectFlags{});
  gtk_widget_show(dialog);
}

}  // namespace

UriOpener system_uri_opener() {
  return [](const std::string& uri, std::function<void(std::string)> done) {
    auto* pending = new std::function<void(std::string)>(std::move(done));
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::function<void(std::string)>> cb(
              static_cast<std::function<void(std::string)>*>(data));
          GError* error = nullptr;
          if (g_app_info_launch_default_for_uri_finish(result, &error)) {
            (*cb)("");
          } else {
            (*cb)(error ? error->message : "the target could not be opened");
            g_clear_error(&error);
          }
        },
        pending);
  };
}

Service shell_service(UriOpener opener) {
  if (!opener) opener = system_uri_opener();
  Service s;
  s.name = "shell";
  s.page_script = kShellPageScript;
  s.handle = [opener](ServiceCall call) {
    if (call.op != "open") {
      call.responder.reject(unavailable_text("shell." + call.op));
      return;
    }
    const json::Value* path = call.args.find("path");
    if (!path || path->type() != json::Type::string) {
      call.responder.reject("missing field `path`");
      return;
    }
    if (member(call.args, "with")) {
      call.responder.reject("opening with a named program is not allowed");
      return;
    }
    if (!config::shell_open_allowed(path->as_string())) {
      call.responder.reject("the target is not allowed to be opened: " + path->as_string());
      return;
    }
    opener(path->as_string(), [r = call.responder](std::string error) {
      if (error.empty())
        r.resolve("null");
      else
        r.reject(error);
    });
  };
  return s;
}

Service dialog_service() {
  Service s;
  s.name = "dialog";
  s.page_script = kDialogPageScript;
  // The yes/no question is granted through the message operation.
  s.permission_key = [](std::string_view op) {
    return "dialog." + std::string(op == "confirm" ? "message" : op);
  };
  s.handle = [](ServiceCall call) {
    if (call.op == "open")
      open_dialog(std::move(call));
    else if (call.op == "save")
      save_dialog(std::move(call));
    else if (call.op == "message")
      message_dialog(std::move(call), false);
    else if (call.op == "confirm")
      message_dialog(std::move(call), true);
    else
      call.responder.reject(unavailable_text("dialog." + call.op));
  };
  return s;
}

Service fs_service() {
  Service s;
  s.name = "fs";
  s.handle = [](ServiceCall call) {
    // Every granted operation names a path, and the service's global scope in the shipped
    // tables allows none: the page reads and writes files only through the program's commands.
    const json::Value* path = call.args.find("path");
    if (!path || path->type() != json::Type::string) {
      call.responder.reject("missing field `path`");
      return;
    }
    call.responder.reject("path not allowed by the file-system scope: " + path->as_string());
  };
  return s;
}

}  // namespace kiv::desktop::host
