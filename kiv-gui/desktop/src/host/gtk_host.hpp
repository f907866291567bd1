// The two classes of the GTK 3 + WebKitGTK 4.1 host, shared by gtk_app.cpp (the application:
// the embedded files' scheme, the built-in event, window and app services, the run loop) and
// gtk_window.cpp (a window with its web view: the bridge's message handler, navigation policy,
// file drops and snapshots).
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/bridge.hpp"
#include "host/event_hub.hpp"
#include "host/host.hpp"
#include "host/text_store.hpp"

namespace kiv::desktop::host {

// True when uri is the application's origin or a path under it.
bool same_origin(const char* uri);

class GtkAppImpl;

// A GtkWindow holding one web view (gtk_window.cpp).
class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkAppImpl* app, const config::WindowConfig& cfg, WebKitWebContext* web_context);
  ~GtkWindowImpl() override = default;

  const std::string& label() const override { return label_; }
  bool show() override {
    if (!window_) return false;
    gtk_widget_show_all(window_);
    gtk_window_present(GTK_WINDOW(window_));
    return true;
  }
  bool set_focus() override {
    if (!window_) return false;
    gtk_window_present(GTK_WINDOW(window_));
    gtk_widget_grab_focus(GTK_WIDGET(view_));
    return true;
  }
  bool is_visible() const override { return window_ && gtk_widget_get_visible(window_); }
  bool is_focused() const override {
    return window_ && gtk_window_has_toplevel_focus(GTK_WINDOW(window_));
  }
  std::string title() const override {
    const char* t = window_ ? gtk_window_get_title(GTK_WINDOW(window_)) : nullptr;
    return t ? t : "";
  }
  void close() override {
    if (window_) gtk_window_close(GTK_WINDOW(window_));
  }
  void run_script(const std::string& script) override {
    if (view_)
      webkit_web_view_evaluate_javascript(view_, script.c_str(), -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
  }
  void snapshot_png(const std::string& path, std::function<void(bool)> done) override;
  void* native_window() override { return window_; }

  void load(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }
  WebKitWebView* view() const { return view_; }

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* msg,
                             WebKitScriptMessageReply* reply, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType,
                                   gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);
  void connect_drops();

  GtkAppImpl* app_;
  std::string label_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  // File drags: GTK 3 sends drag-leave just before drag-drop, so a leave is held back one
  // main-loop turn and dropped when a drop follows.
  bool in_drag_ = false;
  bool drop_pending_ = false;
  int drop_x_ = 0, drop_y_ = 0;
};

// The application: its windows, the bridge and the event loop (gtk_app.cpp).
class GtkAppImpl final : public App {
 public:
  GtkAppImpl(config::ApplicationContext ctx, std::vector<Service> services, CommandHandler commands,
             HostOptions options, std::shared_ptr<EventHub> hub);

  // The hub outlives the application (the backend's event sink holds it, and a batch may still
  // be running); it must not keep pointing at a window that goes with the application.
  ~GtkAppImpl() override { hub_->attach(nullptr); }

  const config::ApplicationContext& context() const override { return ctx_; }
  Window* window(const std::string& label) override;
  void exit(int code) override;

  int run(const std::function<void(App&)>& setup);

  // Called by the windows.
  const Bridge& bridge() const { return bridge_; }
  const HostOptions& options() const { return options_; }
  EventHub& hub() { return *hub_; }
  const config::UiAssetSet& assets() const { return *ctx_.assets; }
  TextStore& replies() { return replies_; }
  TextStore& arguments() { return arguments_; }
  void window_destroyed(GtkWindowImpl* w);

 private:
  Service event_service();
  Service window_service();
  Service app_service();
  static void serve(WebKitURISchemeRequest* request, gpointer self);
  void receive_arguments(WebKitURISchemeRequest* request);

  config::ApplicationContext ctx_;
  HostOptions options_;
  std::shared_ptr<EventHub> hub_;
  Bridge bridge_;
  // Big answers waiting for the main window's page to fetch them, and long argument texts its
  // calls are still to name.
  TextStore replies_{kReplyPathPrefix};
  TextStore arguments_{kArgumentPathPrefix};
  std::vector<std::unique_ptr<GtkWindowImpl>> windows_;
  int exit_code_ = 0;
};

}  // namespace kiv::desktop::host
