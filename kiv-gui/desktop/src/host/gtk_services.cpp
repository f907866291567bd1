// The GTK side of the built-in services: native file choosers, message boxes and GIO's opener,
// and the three services the program registers.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/host.hpp"
#include "host/services.hpp"

namespace kiv::desktop::host {
namespace {

// Returns null when no window is given, so the dialog opens without a parent.
GtkWindow* parent_window(Window* window) {
  return window ? GTK_WINDOW(window->native_window()) : nullptr;
}

// Each FileFilter becomes one named GtkFileFilter holding all of its patterns; an empty list adds
// no filter, and the chooser then shows every file.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    for (const std::string& pattern : f.patterns)
      gtk_file_filter_add_pattern(filter, pattern.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// A file chooser answered from its "response" signal; the answer is read by answer().
void run_chooser(GtkFileChooserNative* dialog,
                 std::function<void(GtkFileChooser*, bool accepted)> answer) {
  // The answer function lives on the heap, owned by the signal connection; the destroy notifier
  // frees it once the handler goes with the dialog.
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(+[](GtkNativeDialog* d, gint response, gpointer data) {
        auto* read = static_cast<std::function<void(GtkFileChooser*, bool)>*>(data);
        (*read)(GTK_FILE_CHOOSER(d), response == GTK_RESPONSE_ACCEPT);
        // Dropping that reference after answering is what finalizes the dialog, so each chooser
        // answers once and then takes its answer function with it.
        g_object_unref(d);  // the reference taken when the dialog was made
      }),
      new std::function<void(GtkFileChooser*, bool)>(std::move(answer)),
      [](gpointer data, GClosure*) {
        delete static_cast<std::function<void(GtkFileChooser*, bool)>*>(data);
      },
      GConnectFlags{});
  // Modal, so the parent takes no input while the chooser is open.
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Copies GTK's newly allocated name before freeing it; no chosen file gives nullopt, and g_free
// accepts null.
std::optional<std::string> chosen_file(GtkFileChooser* chooser) {
  gchar* f = gtk_file_chooser_get_filename(chooser);
  std::optional<std::string> out;
  if (f) out = f;
  g_free(f);
  return out;
}

class GtkNativeServices final : public NativeServices {
 public:
  explicit GtkNativeServices(UriOpener opener) : opener_(std::move(opener)) {}

  // Folder mode selects directories; local_only keeps the result to files that have a local path.
  void choose_open(Window* parent, const OpenFileRequest& request,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        request.title.c_str(), parent_window(parent),
        request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, request.multiple);
    gtk_file_chooser_set_local_only(chooser, TRUE);
    // An existing directory opens the chooser inside it; any other non-empty path is preselected
    // as a file name.
    if (const std::string& start = request.default_path; !start.empty()) {
      if (g_file_test(start.c_str(), G_FILE_TEST_IS_DIR))
        gtk_file_chooser_set_current_folder(chooser, start.c_str());
      else
        gtk_file_chooser_set_filename(chooser, start.c_str());
    }
    add_filters(chooser, request.filters);
    // Only the multiple flag is copied out of request, which need not outlive the open dialog.
    run_chooser(dialog, [multiple = request.multiple, done = std::move(done)](GtkFileChooser* c,
                                                                              bool accepted) {
      // A cancelled or closed chooser gives nullopt; an accepted one gives a vector, which may
      // still be empty when no local name comes back.
      if (!accepted) return done(std::nullopt);
      std::vector<std::string> paths;
      if (multiple) {
        // Every selected name is copied, then the list and each of its strings are freed together.
        GSList* files = gtk_file_chooser_get_filenames(c);
        for (GSList* it = files; it; it = it->next)
          paths.emplace_back(static_cast<const char*>(it->data));
        g_slist_free_full(files, g_free);
      } else if (std::optional<std::string> f = chosen_file(c)) {
        paths.push_back(std::move(*f));
      }
      done(std::move(paths));
    });
  }

  void choose_save(Window* parent, const SaveFileRequest& request,
                   std::function<void(std::optional<std::string>)> done) override {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(request.title.c_str(), parent_window(parent),
                                    GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    // GTK asks before an existing file is replaced, so an accepted answer already has that
    // consent.
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // The path is split so the chooser can open in its folder: "/tmp/out.txt" sets the folder
    // "/tmp" only if it exists, and always proposes the name "out.txt".
    if (const std::string& start = request.default_path; !start.empty()) {
      gchar* dir = g_path_get_dirname(start.c_str());
      gchar* base = g_path_get_basename(start.c_str());
      if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
      gtk_file_chooser_set_current_name(chooser, base);
      g_free(dir);
      g_free(base);
    }
    add_filters(chooser, request.filters);
    // Cancel gives nullopt; accept gives the chosen file, itself nullopt when GTK returns no file
    // name.
    run_chooser(dialog, [done = std::move(done)](GtkFileChooser* c, bool accepted) {
      done(accepted ? chosen_file(c) : std::nullopt);
    });
  }

  void show_message(Window* parent, const MessageRequest& request,
                    std::function<void(bool yes)> done) override {
    // Only a question gets Yes and No buttons, so done(true) is possible only there; for other
    // kinds OK or closing the box gives done(false).
    bool question = request.kind == MessageKind::question;
    GtkMessageType type = question                               ? GTK_MESSAGE_QUESTION
                          : request.kind == MessageKind::warning ? GTK_MESSAGE_WARNING
                          : request.kind == MessageKind::error   ? GTK_MESSAGE_ERROR
                                                                 : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(
        parent_window(parent),
        static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), type,
        question ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", request.message.c_str());
    if (!request.title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
          (*static_cast<std::function<void(bool)>*>(data))(response == GTK_RESPONSE_YES);
          // Destroying the dialog disconnects the handler, which frees the held done function
          // through the notifier above.
          gtk_widget_destroy(GTK_WIDGET(d));
        }),
        new std::function<void(bool)>(std::move(done)),
        [](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        GConnectFlags{});
    gtk_widget_show(dialog);
  }

  void open_uri(const std::string& uri, std::function<void(std::string error)> done) override {
    opener_(uri, std::move(done));
  }

 private:
  UriOpener opener_;
};

}  // namespace

// The callback takes ownership of pending, so it is freed after either outcome; done gets "" on
// success and the error text otherwise.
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

// An empty opener falls back to the system one; dialog and fs below always use the system opener,
// each with its own GtkNativeServices.
Service shell_service(UriOpener opener) {
  return builtin_service("shell", std::make_shared<GtkNativeServices>(
                                      opener ? std::move(opener) : system_uri_opener()));
}

Service dialog_service() {
  return builtin_service("dialog", std::make_shared<GtkNativeServices>(system_uri_opener()));
}

Service fs_service() {
  return builtin_service("fs", std::make_shared<GtkNativeServices>(system_uri_opener()));
}

}  // namespace kiv::desktop::host
