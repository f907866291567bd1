// The GTK 3 + WebKitGTK 4.1 application: the embedded files served at the application's origin,
// the built-in event, window and app services, the start-up windows and the event loop.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/gtk_host.hpp"
#include "host/main_loop.hpp"
#include "kiv/json.hpp"

namespace kiv::desktop::host {

bool same_origin(const char* uri) {
  if (!uri) return false;
  std::string_view u = uri;
  std::string_view origin = kOrigin;
  return u.starts_with(origin) && (u.size() == origin.size() || u[origin.size()] == '/');
}

namespace {

// The event's payload as it came, written back as JSON text.
void write_value(json::Writer& w, const json::Value* v) {
  if (!v) {
    w.null();
    return;
  }
  switch (v->type()) {
    case json::Type::null:
      w.null();
      break;
    case json::Type::boolean:
      w.boolean(v->as_bool());
      break;
    case json::Type::number:
      w.raw(v->token());
      break;
    case json::Type::string:
      w.string(v->as_string());
      break;
    case json::Type::array:
      w.begin_array();
      for (const auto& item : v->items()) write_value(w, &item);
      w.end_array();
      break;
    case json::Type::object:
      w.begin_object();
      for (const auto& [k, item] : v->members()) {
        w.key(k);
        write_value(w, &item);
      }
      w.end_object();
      break;
  }
}

// One GLib worker that reads what the bridge hands off the main loop, in the order handed over;
// the last copy of the function waits for the tasks still queued.
OffMainLoop reading_thread() {
  GThreadPool* pool = g_thread_pool_new(
      [](gpointer task, gpointer) {
        std::unique_ptr<std::function<void()>> run(static_cast<std::function<void()>*>(task));
        (*run)();
      },
      nullptr, 1, FALSE, nullptr);
  std::shared_ptr<GThreadPool> owner(pool,
                                     [](GThreadPool* p) { g_thread_pool_free(p, FALSE, TRUE); });
  return [owner](std::function<void()> task) {
    g_thread_pool_push(owner.get(), new std::function<void()>(std::move(task)), nullptr);
  };
}

}  // namespace

GtkAppImpl::GtkAppImpl(config::ApplicationContext ctx, std::vector<Service> services,
                       CommandHandler commands, HostOptions options, std::shared_ptr<EventHub> hub)
    : ctx_(std::move(ctx)),
      options_(std::move(options)),
      hub_(std::move(hub)),
      bridge_(ctx_.permissions, std::move(commands), reading_thread()) {
  for (Service& s : services) bridge_.add_service(std::move(s));
  bridge_.add_service(event_service());
  bridge_.add_service(window_service());
  bridge_.add_service(app_service());
}

Window* GtkAppImpl::window(const std::string& label) {
  for (auto& w : windows_)
    if (w && w->label() == label) return w.get();
  return nullptr;
}

void GtkAppImpl::exit(int code) {
  exit_code_ = code;
  for (auto& w : windows_)
    if (w) w->close();
  if (gtk_main_level() > 0) gtk_main_quit();
}

void GtkAppImpl::window_destroyed(GtkWindowImpl* w) {
  if (window("main") == w) hub_->attach(nullptr);
  bool any = false;
  for (auto& p : windows_) {
    if (p.get() == w) p.reset();  // no further use; GTK has already destroyed the widgets
    any = any || p;
  }
  if (!any && gtk_main_level() > 0) gtk_main_quit();
}

Service GtkAppImpl::event_service() {
  Service s;
  s.name = "event";
  s.handle = [this](ServiceCall call) {
    const json::Value* name = call.args.find("event");
    if (!name || name->type() != json::Type::string) {
      call.responder.reject("missing field `event`");
      return;
    }
    if (call.op == "listen") {
      call.responder.resolve("null");
      if (call.window && call.window->label() == "main") hub_->subscribe(name->as_string());
    } else if (call.op == "unlisten") {
      call.responder.resolve("null");
    } else if (call.op == "emit" || call.op == "emit_to") {
      const json::Value* payload = call.args.find("payload");
      json::Writer w;
      write_value(w, payload);
      hub_->send(name->as_string(), w.take());
      call.responder.resolve("null");
    } else {
      call.responder.reject(unavailable_text("event." + call.op));
    }
  };
  return s;
}

Service GtkAppImpl::window_service() {
  Service s;
  s.name = "window";
  s.handle = [](ServiceCall call) {
    Window* w = call.window;
    json::Writer out;
    if (!w) {
      call.responder.reject("no calling window");
      return;
    }
    if (call.op == "title")
      out.string(w->title());
    else if (call.op == "is_visible")
      out.boolean(w->is_visible());
    else if (call.op == "is_focused")
      out.boolean(w->is_focused());
    else {
      call.responder.reject(unavailable_text("window." + call.op));
      return;
    }
    call.responder.resolve(out.take());
  };
  return s;
}

Service GtkAppImpl::app_service() {
  Service s;
  s.name = "app";
  s.handle = [this](ServiceCall call) {
    json::Writer out;
    const auto& id = ctx_.config.identity;
    if (call.op == "name")
      out.string(id.product_name);
    else if (call.op == "version")
      out.string(id.version);
    else if (call.op == "identifier")
      out.string(id.identifier);
    else {
      call.responder.reject(unavailable_text("app." + call.op));
      return;
    }
    call.responder.resolve(out.take());
  };
  return s;
}
namespace {

// Finishes request with body, or with a 404 "not found" when there is none. An answer or a kept
// text for the bridge (kept) is read once and never cached; policy, when given, is the page's
// Content-Security-Policy.
void respond(WebKitURISchemeRequest* request, std::optional<std::string> body,
             std::string_view type, bool kept, const std::string* policy) {
  if (!body) type = "text/plain";
  // The text moves into the stream's bytes: a big answer is never copied on the main loop.
  auto* bytes = new std::string(body ? std::move(*body) : std::string("not found"));
  GBytes* gbytes = g_bytes_new_with_free_func(
      bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, bytes);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(gbytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(gbytes)));
  webkit_uri_scheme_response_set_status(response, body ? 200 : 404, body ? "OK" : "Not Found");
  std::string type_text(type);
  webkit_uri_scheme_response_set_content_type(response, type_text.c_str());
  // With explicit headers WebKit no longer adds the content type itself.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  std::string header = type_text + (type.starts_with("text/") || kept ? "; charset=utf-8" : "");
  soup_message_headers_append(headers, "Content-Type", header.c_str());
  if (kept) soup_message_headers_append(headers, "Cache-Control", "no-store");
  if (body && policy)
    soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(gbytes);
}

// Bytes of a request's body read in one turn of the main loop.
constexpr size_t kBodySliceBytes = 1 << 20;

}  // namespace

void GtkAppImpl::serve(WebKitURISchemeRequest* request, gpointer self_ptr) {
  auto* self = static_cast<GtkAppImpl*>(self_ptr);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path && *raw_path ? raw_path : "/";
  const bool reply = self->replies_.holds_path(path);
  const bool arguments = self->arguments_.holds_path(path);
  // A kept answer goes only to the page that may use the bridge, the main window's, and only
  // that page may send arguments ahead.
  auto* main = static_cast<GtkWindowImpl*>(self->window("main"));
  const bool from_main =
      same_origin(uri) && main && main->view() == webkit_uri_scheme_request_get_web_view(request);
  if (arguments) {
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (from_main && method && std::string_view(method) == "POST")
      self->receive_arguments(request);
    else
      respond(request, std::nullopt, "text/plain", true, nullptr);
    return;
  }
  std::optional<std::string> body;
  if (reply) {
    if (from_main) body = self->replies_.take(path);
  } else if (same_origin(uri)) {
    body = self->assets().read(path);
  }
  // A page may use only the program's own files: whatever script got into it can neither
  // reach another host nor load a frame.
  std::optional<std::string> policy;
  std::string_view type = reply ? "application/json" : config::content_type_for(path);
  if (body && type == "text/html") {
    if (const config::EmbeddedFile* page = self->assets().find(path))
      policy = config::content_security_policy(*page);
  }
  respond(request, std::move(body), type, reply, policy ? &*policy : nullptr);
}

// A long argument text the page sends ahead of its call (bridge_reply_script): the request's
// body is read a slice at a time between other main-loop work, kept, and answered with the path
// the call then names it by. The page converted the text to UTF-8 itself, in its own process.
void GtkAppImpl::receive_arguments(WebKitURISchemeRequest* request) {
  struct Receipt {
    GtkAppImpl* app;
    WebKitURISchemeRequest* request;
    GInputStream* body;
    uint64_t page;
    std::string text;
    Receipt(GtkAppImpl* a, WebKitURISchemeRequest* r)
        : app(a),
          request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))),
          body(webkit_uri_scheme_request_get_http_body(r)),
          page(a->arguments_.page()) {}
    Receipt(const Receipt&) = delete;
    Receipt& operator=(const Receipt&) = delete;
    ~Receipt() {
      if (body) g_object_unref(body);
      g_object_unref(request);
    }
    static void read(const std::shared_ptr<Receipt>& r) {
      const size_t had = r->text.size();
      r->text.resize(had + kBodySliceBytes);
      GError* error = nullptr;
      const gssize n = r->body ? g_input_stream_read(r->body, r->text.data() + had, kBodySliceBytes,
                                                     nullptr, &error)
                               : 0;
      r->text.resize(had + std::max<gssize>(n, 0));
      if (n > 0) {
        post_to_main([r] { read(r); });
        return;
      }
      std::optional<std::string> path;
      if (n == 0) path = r->app->arguments_.put(r->page, std::move(r->text));
      g_clear_error(&error);
      respond(r->request, std::move(path), "text/plain", true, nullptr);
    }
  };
  auto receipt = std::make_shared<Receipt>(this, request);
  // Room for the whole text at once when the request says its size (within reason).
  const goffset length =
      soup_message_headers_get_content_length(webkit_uri_scheme_request_get_http_headers(request));
  if (length > 0) receipt->text.reserve(std::min<size_t>(static_cast<size_t>(length), 64u << 20));
  Receipt::read(receipt);
}

int GtkAppImpl::run(const std::function<void(App&)>& setup) {
  const auto& id = ctx_.config.identity;
  g_set_prgname(id.identifier.c_str());
  g_set_application_name(id.product_name.c_str());

  WebKitWebsiteDataManager* data = nullptr;
  const config::WindowConfig* main_cfg = config::find_window(ctx_.config, "main");
  if (main_cfg && main_cfg->private_browsing) {
    data = webkit_website_data_manager_new_ephemeral();
  } else {
    std::string dir = main_cfg && main_cfg->data_directory
                          ? *main_cfg->data_directory
                          : std::string(g_get_user_data_dir()) + "/" + id.identifier;
    std::string cache = std::string(g_get_user_cache_dir()) + "/" + id.identifier;
    data = WEBKIT_WEBSITE_DATA_MANAGER(
        g_object_new(WEBKIT_TYPE_WEBSITE_DATA_MANAGER, "base-data-directory", dir.c_str(),
                     "base-cache-directory", cache.c_str(), nullptr));
  }
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  webkit_web_context_register_uri_scheme(web_context, kScheme, serve, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);

  for (const config::WindowConfig& cfg : ctx_.config.windows) {
    if (!cfg.create_at_startup) continue;
    auto w = std::make_unique<GtkWindowImpl>(this, cfg, web_context);
    if (cfg.label == "main") hub_->attach(w.get());
    std::string url = std::string(kOrigin) + "/" + cfg.url;
    GtkWindowImpl* raw = w.get();
    windows_.push_back(std::move(w));
    raw->load(url);
    if (cfg.visible) raw->show();
  }
  if (setup) setup(*this);
  bool any = false;
  for (auto& w : windows_) any = any || w;
  if (any) gtk_main();
  g_object_unref(web_context);
  return exit_code_;
}

AppBuilder::AppBuilder() : hub_(std::make_shared<EventHub>()) {}
AppBuilder::~AppBuilder() = default;

AppBuilder& AppBuilder::service(Service s) {
  services_.push_back(std::move(s));
  return *this;
}
AppBuilder& AppBuilder::setup(std::function<void(App&)> hook) {
  setup_ = std::move(hook);
  return *this;
}
AppBuilder& AppBuilder::commands(CommandHandler handler) {
  commands_ = std::move(handler);
  return *this;
}
AppBuilder& AppBuilder::options(HostOptions options) {
  options_ = std::move(options);
  return *this;
}
EventSink AppBuilder::event_sink() { return make_event_sink(hub_); }

int AppBuilder::run(config::ApplicationContext context) {
  if (!gtk_init_check(nullptr, nullptr)) throw std::runtime_error("cannot open the display");
  GtkAppImpl app(std::move(context), std::move(services_), std::move(commands_),
                 std::move(options_), hub_);
  return app.run(setup_);
}

}  // namespace kiv::desktop::host
