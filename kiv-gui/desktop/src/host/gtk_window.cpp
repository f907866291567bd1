// A window of the GTK 3 + WebKitGTK 4.1 host: the GtkWindow and its web view, the bridge's
// message handler and replies, navigation policy, file drops and snapshots.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/permissions.hpp"
#include "host/gtk_host.hpp"
#include "host/main_loop.hpp"
#include "host/scripts.hpp"
#include "host/text_store.hpp"
#include "kiv/json.hpp"
#include "kiv/utf8.hpp"

namespace kiv::desktop::host {

namespace {

// The reply to a page call as one JSON text: an object handed to the web view reaches the page
// with its keys reordered, and the answers' key order is part of them. Made on the thread that
// answers, so a big answer is checked and copied off the main loop.
std::string reply_text(bool ok, const std::string& text) {
  if (ok && json::parse(text)) return "{\"ok\":true,\"value\":" + text + "}";
  const std::string error = ok || text.empty() ? "the answer is not JSON" : text;
  return "{\"ok\":false,\"error\":" + json::quote(error) + "}";
}

// One page call's answer, handed back on the main loop exactly once.
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, TextStore& store)
      : reply_(webkit_script_message_reply_ref(reply)), store_(store), page_(store.page()) {}
  ~PendingReply() {
    if (!answered_) finish(reply_text(false, "the call ended without an answer"));
    webkit_script_message_reply_unref(reply_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  // Main thread only: hands reply_text's text to the page, a big one as the path the page's
  // reply script fetches it from. The text goes as the reply's error message, the one way of
  // answering that takes a plain string: a reply's value would have to be a script value of
  // the engine the web view reads replies with, and the web view lets that engine go once it
  // has not used it for ten seconds and starts another, so a value made for a late answer (a
  // file chooser kept open, a long batch) would belong to an engine already given up. The
  // page's reply script takes every answer from there (bridge_reply_script).
  void finish(std::string reply) {
    if (answered_) return;
    answered_ = true;
    if (reply.size() > kInlineReplyLimit) reply = store_.put(page_, std::move(reply));
    webkit_script_message_reply_return_error_message(reply_, reply.c_str());
  }

 private:
  WebKitScriptMessageReply* reply_;
  TextStore& store_;
  uint64_t page_;  // the page that asked
  bool answered_ = false;
};

Responder make_responder(WebKitScriptMessageReply* reply, TextStore& store) {
  // The reply object lives until the last copy of the responder is gone; its destructor runs
  // on the main loop, where WebKit objects may be touched.
  struct Holder {
    std::unique_ptr<PendingReply> reply;
    std::atomic<bool> used{false};
    ~Holder() {
      if (reply) post_to_main([r = reply.release()] { delete r; });
    }
  };
  auto holder = std::make_shared<Holder>();
  holder->reply = std::make_unique<PendingReply>(reply, store);
  auto answer = [holder](bool ok, std::string text) {
    if (holder->used.exchange(true)) return;  // the first answer wins
    PendingReply* r = holder->reply.get();
    post_to_main(
        [holder, r, reply = reply_text(ok, text)]() mutable { r->finish(std::move(reply)); });
  };
  return Responder{[answer](std::string json) { answer(true, std::move(json)); },
                   [answer](std::string error) { answer(false, std::move(error)); }};
}

std::string string_property(JSCValue* obj, const char* name, bool* ok) {
  JSCValue* v = jsc_value_object_get_property(obj, name);
  std::string out;
  if (v && jsc_value_is_string(v)) {
    gchar* s = jsc_value_to_string(v);
    out = s;
    g_free(s);
  } else {
    *ok = false;
  }
  if (v) g_object_unref(v);
  return out;
}

std::string css_hex(const config::Rgba& c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", c.r, c.g, c.b);
  return buf;
}

}  // namespace

GtkWindowImpl::GtkWindowImpl(GtkAppImpl* app, const config::WindowConfig& cfg,
                             WebKitWebContext* web_context)
    : app_(app), label_(cfg.label) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  std::vector<std::string> scripts = app->bridge().page_scripts();
  scripts.insert(scripts.begin(), bridge_reply_script());
  for (const auto& extra : app->options().extra_page_scripts) scripts.push_back(extra);
  for (size_t i = 0; i < scripts.size(); ++i) {
    bool service_script = i < scripts.size() - app->options().extra_page_scripts.size();
    WebKitUserScript* us =
        webkit_user_script_new(scripts[i].c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               service_script ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                              : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
                               nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
  }
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "kiv", nullptr);
  g_signal_connect(ucm, "script-message-with-reply-received::kiv", G_CALLBACK(on_message), this);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                       "user-content-manager", ucm, nullptr));
  g_object_unref(ucm);

  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, cfg.devtools.value_or(false));
  webkit_settings_set_enable_write_console_messages_to_stdout(settings,
                                                              app->options().console_to_stdout);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, !cfg.scripts_disabled);
  if (cfg.user_agent) webkit_settings_set_user_agent(settings, cfg.user_agent->c_str());

  GdkRGBA bg{cfg.background.r / 255.0, cfg.background.g / 255.0, cfg.background.b / 255.0,
             cfg.background.a / 255.0};
  webkit_web_view_set_background_color(view_, &bg);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), cfg.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), cfg.width, cfg.height);
  if (cfg.min_width || cfg.min_height || cfg.max_width || cfg.max_height) {
    GdkGeometry g{};
    int mask = 0;
    if (cfg.min_width || cfg.min_height) {
      g.min_width = cfg.min_width.value_or(0);
      g.min_height = cfg.min_height.value_or(0);
      mask |= GDK_HINT_MIN_SIZE;
    }
    if (cfg.max_width || cfg.max_height) {
      g.max_width = cfg.max_width.value_or(G_MAXINT);
      g.max_height = cfg.max_height.value_or(G_MAXINT);
      mask |= GDK_HINT_MAX_SIZE;
    }
    gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &g,
                                  static_cast<GdkWindowHints>(mask));
  }
  gtk_window_set_resizable(GTK_WINDOW(window_), cfg.resizable);
  gtk_window_set_decorated(GTK_WINDOW(window_), cfg.decorations);
  gtk_window_set_deletable(GTK_WINDOW(window_), cfg.closable);
  gtk_window_set_keep_above(GTK_WINDOW(window_), cfg.always_on_top);
  gtk_window_set_keep_below(GTK_WINDOW(window_), cfg.always_on_bottom);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(window_), cfg.skip_taskbar);
  gtk_window_set_accept_focus(GTK_WINDOW(window_), TRUE);
  gtk_window_set_focus_on_map(GTK_WINDOW(window_), cfg.focus);
  if (cfg.center) gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
  if (cfg.x && cfg.y) gtk_window_move(GTK_WINDOW(window_), *cfg.x, *cfg.y);
  if (cfg.maximized) gtk_window_maximize(GTK_WINDOW(window_));
  if (cfg.fullscreen) gtk_window_fullscreen(GTK_WINDOW(window_));
  if (cfg.visible_on_all_workspaces) gtk_window_stick(GTK_WINDOW(window_));

  const config::WindowIcon& icon = app->context().default_icon;
  if (icon.rgba.size() == static_cast<size_t>(icon.width) * icon.height * 4 && icon.width > 0) {
    GdkPixbuf* pix =
        gdk_pixbuf_new_from_data(icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                 icon.height, icon.width * 4, nullptr, nullptr);
    gtk_window_set_icon(GTK_WINDOW(window_), pix);
    g_object_unref(pix);
  }

  // The window's own background, so nothing white shows before the page paints.
  GtkCssProvider* css = gtk_css_provider_new();
  std::string rule = "window { background-color: " + css_hex(cfg.background) + "; }";
  gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window_), GTK_STYLE_PROVIDER(css),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);

  if (!cfg.zoom_hotkeys) {
    // The page's scale stays 1: whatever zooms the view (a shortcut, the wheel) is undone.
    g_signal_connect(view_, "notify::zoom-level",
                     G_CALLBACK(+[](GObject* view, GParamSpec*, gpointer) {
                       if (webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(view)) != 1.0)
                         webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(view), 1.0);
                     }),
                     nullptr);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  // New windows are refused: the page has exactly one.
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* {
                     return nullptr;
                   }),
                   nullptr);
  // The page draws its tooltips itself, inside the window: the view's own for an element's title
  // are never shown (they reached past the window's edge, and one could stay behind, empty, once
  // the element under it went).
  g_signal_connect(view_, "query-tooltip",
                   G_CALLBACK(+[](GtkWidget* view, gint, gint, gboolean, GtkTooltip*, gpointer) {
                     g_signal_stop_emission_by_name(view, "query-tooltip");
                     return gboolean{FALSE};
                   }),
                   nullptr);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  if (app->options().answer_prompt) {
    g_signal_connect(
        view_, "script-dialog",
        G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer self) {
          if (webkit_script_dialog_get_dialog_type(dialog) != WEBKIT_SCRIPT_DIALOG_PROMPT)
            return gboolean{FALSE};
          const auto& answer = static_cast<GtkWindowImpl*>(self)->app_->options().answer_prompt;
          std::optional<std::string> text = answer(webkit_script_dialog_get_message(dialog));
          if (!text) return gboolean{FALSE};
          webkit_script_dialog_prompt_set_text(dialog, text->c_str());
          return gboolean{TRUE};
        }),
        this);
  }
  if (cfg.drag_drop) {
    connect_drops();
  } else {
    // No drop notifications, and no dropped file opening inside the view either.
    gtk_drag_dest_unset(GTK_WIDGET(view_));
  }
}

gboolean GtkWindowImpl::on_message(WebKitUserContentManager*, JSCValue* msg,
                                   WebKitScriptMessageReply* reply, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  Responder responder = make_responder(reply, self->app_->replies());
  // Only the application's own page in the window "main" may use the bridge. WebKitGTK does
  // not say which frame posted a message, so no frame ever holds a document of its own: the
  // page's policy loads no frame at all, and a srcdoc document, which that policy lets through,
  // is refused by the navigation policy. Every message thus comes from the view's document.
  if (!self->view_ || self->label_ != "main" ||
      !same_origin(webkit_web_view_get_uri(self->view_))) {
    responder.reject("the bridge answers only the application's own page");
    return TRUE;
  }
  bool ok = jsc_value_is_object(msg);
  PageMessage m;
  if (ok) {
    m.kind = string_property(msg, "kind", &ok);
    m.name = string_property(msg, "name", &ok);
    // Converted here, on the main loop, only up to 64 Ki UTF-16 code units: the page's reply
    // script, which stands before every page script, measures the text and sends a longer one
    // ahead through the scheme as bytes, and the message names it.
    m.args_json = string_property(msg, "args", &ok);
  }
  if (!ok) {
    responder.reject("malformed bridge message");
    return TRUE;
  }
  if (self->app_->arguments().holds_path(m.args_json)) {
    std::optional<std::string> sent = self->app_->arguments().take(m.args_json);
    if (!sent) {
      responder.reject("the arguments could not be read");
      return TRUE;
    }
    m.args_json = std::move(*sent);
  }
  self->app_->bridge().handle(std::move(m), self->label_, self, std::move(responder));
  return TRUE;
}

gboolean GtkWindowImpl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;  // responses: WebKit's default
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string_view u = uri ? uri : "";
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      (same_origin(uri) || u == "about:blank")) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Everything else stays out of the view. A link the user followed to the web, a mail
  // address or a phone number goes to the shell service, with its checks.
  if (webkit_navigation_action_is_user_gesture(action) && config::shell_open_allowed(u)) {
    json::Writer args;
    args.begin_object().key("path").string(u).end_object();
    self->app_->bridge().handle(PageMessage{"service", "shell.open", args.take()}, self->label_,
                                self, Responder{[](std::string) {}, [](std::string) {}});
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkWindowImpl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  if (event == WEBKIT_LOAD_COMMITTED && self->app_->window("main") == self) {
    self->app_->hub().reset_page();
    self->app_->replies().clear();
    self->app_->arguments().clear();
  }
}

void GtkWindowImpl::on_destroy(GtkWidget*, gpointer self_ptr) {
  auto* self = static_cast<GtkWindowImpl*>(self_ptr);
  self->window_ = nullptr;
  self->view_ = nullptr;
  self->app_->window_destroyed(self);
}

void GtkWindowImpl::connect_drops() {
  GtkWidget* view = GTK_WIDGET(view_);
  struct Handlers {
    static gboolean motion(GtkWidget*, GdkDragContext* ctx, gint x, gint y, guint time,
                           gpointer p) {
      auto* self = static_cast<GtkWindowImpl*>(p);
      json::Writer w;
      w.begin_object()
          .key("position")
          .begin_object()
          .key("x")
          .integer(x)
          .key("y")
          .integer(y)
          .end_object()
          .end_object();
      if (!self->in_drag_) {
        self->in_drag_ = true;
        self->drop_pending_ = false;  // cleared here, not after a drop: a late leave stays dropped
        self->app_->hub().send("drag:enter", w.take());
      } else {
        self->app_->hub().send("drag:over", w.take());
      }
      gdk_drag_status(ctx, GDK_ACTION_COPY, time);
      return TRUE;  // WebKit's own drag handling stays out
    }
    static void leave(GtkWidget* widget, GdkDragContext*, guint, gpointer p) {
      g_signal_stop_emission_by_name(widget, "drag-leave");
      auto* w = static_cast<GtkWindowImpl*>(p);
      // Looked up again on the next turn: the window may be gone by then.
      post_to_main([app = w->app_, label = w->label_] {
        auto* self = static_cast<GtkWindowImpl*>(app->window(label));
        if (!self || self->drop_pending_ || !self->in_drag_) return;
        self->in_drag_ = false;
        self->app_->hub().send("drag:leave", "{}");
      });
    }
    static gboolean drop(GtkWidget* widget, GdkDragContext* ctx, gint x, gint y, guint time,
                         gpointer p) {
      auto* self = static_cast<GtkWindowImpl*>(p);
      self->drop_pending_ = true;
      self->drop_x_ = x;
      self->drop_y_ = y;
      gtk_drag_get_data(widget, ctx, gdk_atom_intern_static_string("text/uri-list"), time);
      return TRUE;
    }
    static void received(GtkWidget* widget, GdkDragContext* ctx, gint, gint, GtkSelectionData* data,
                         guint, guint time, gpointer p) {
      auto* self = static_cast<GtkWindowImpl*>(p);
      g_signal_stop_emission_by_name(widget, "drag-data-received");
      if (!self->drop_pending_) return;
      json::Writer w;
      w.begin_object().key("paths").begin_array();
      gchar** uris = gtk_selection_data_get_uris(data);
      for (gchar** u = uris; u && *u; ++u) {
        gchar* path = g_filename_from_uri(*u, nullptr, nullptr);
        // Only local files have a path; one whose name is not UTF-8 has no text that names it.
        if (path && is_valid_utf8(path)) w.string(path);
        g_free(path);
      }
      g_strfreev(uris);
      w.end_array()
          .key("position")
          .begin_object()
          .key("x")
          .integer(self->drop_x_)
          .key("y")
          .integer(self->drop_y_);
      w.end_object().end_object();
      gtk_drag_finish(ctx, TRUE, FALSE, time);
      self->in_drag_ = false;
      self->app_->hub().send("drag:drop", w.take());
    }
  };
  g_signal_connect(view, "drag-motion", G_CALLBACK(Handlers::motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(Handlers::leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(Handlers::drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(Handlers::received), this);
}

void GtkWindowImpl::snapshot_png(const std::string& path, std::function<void(bool)> done) {
  if (!view_) {
    done(false);
    return;
  }
  struct Job {
    std::string path;
    std::function<void(bool)> done;
  };
  webkit_web_view_get_snapshot(
      view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        cairo_surface_t* surface =
            webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
        bool ok = surface &&
                  cairo_surface_write_to_png(surface, job->path.c_str()) == CAIRO_STATUS_SUCCESS;
        if (surface) cairo_surface_destroy(surface);
        job->done(ok);
      },
      new Job{path, std::move(done)});
}

}  // namespace kiv::desktop::host
