// The native host: builds the windows of the application context, serves the embedded UI at
// the application's origin, carries the page's calls and the program's events, and offers the
// dialog, shell and file-system services. The GTK + WebKitGTK backend lives in gtk_*.cpp; a
// different web view can sit behind the same classes.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/context.hpp"
#include "host/bridge.hpp"
#include "kiv/desktop/backend.hpp"

namespace kiv::desktop::host {

// The application's origin: the embedded files are served at kOrigin + path.
inline constexpr const char* kScheme = "kiv";
inline constexpr const char* kOrigin = "kiv://localhost";

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  // Requests to show the window and to give it the keyboard focus; false when refused.
  virtual bool show() = 0;
  virtual bool set_focus() = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_focused() const = 0;
  virtual std::string title() const = 0;
  virtual void close() = 0;
  // Runs script in the window's page (main frame); nothing comes back.
  virtual void run_script(const std::string& script) = 0;
  // Saves a PNG of what the web view shows; done(true) on success, on the main loop.
  virtual void snapshot_png(const std::string& path, std::function<void(bool)> done) = 0;
  // The native window handle (GtkWindow* on this backend).
  virtual void* native_window() = 0;
};

class App {
 public:
  virtual ~App() = default;
  virtual const config::ApplicationContext& context() const = 0;
  // The window of this label, or nullptr.
  virtual Window* window(const std::string& label) = 0;
  // Ends the event loop; run() then returns exit_code.
  virtual void exit(int exit_code) = 0;
};

// Opens a URL with the operating system's handler; answers through done (empty text: opened).
using UriOpener =
    std::function<void(const std::string& uri, std::function<void(std::string error)> done)>;

// The three services that the program registers, in this order (gtk_services.cpp; their
// operations are the table in services.cpp).
Service shell_service(UriOpener opener = {});
Service dialog_service();
Service fs_service();

// GIO's default-handler launch (gtk_services.cpp).
UriOpener system_uri_opener();

// Thread-safe sender of events to the page of the window "main": events go through the main
// loop in the order they were sent and are held until the page subscribes to their name.
class EventHub;  // event_hub.hpp
EventSink make_event_sink(const std::shared_ptr<EventHub>& hub);

struct HostOptions {
  std::vector<std::string> extra_page_scripts;  // added after the services' scripts
  bool console_to_stdout = false;               // the page's console messages on stdout
  // Test builds: answers the page's own prompt dialogs (window.prompt) without showing them;
  // no answer lets the dialog show as usual.
  std::function<std::optional<std::string>(const std::string& message)> answer_prompt;
};

class AppBuilder {
 public:
  AppBuilder();
  ~AppBuilder();

  AppBuilder& service(Service s);
  AppBuilder& setup(std::function<void(App&)> hook);
  AppBuilder& commands(CommandHandler handler);
  AppBuilder& options(HostOptions options);
  // The sink the backend sends its events to; usable before run.
  EventSink event_sink();

  // Initialises the toolkit, creates the context's start-up windows (hidden when they ask to
  // be), runs the setup hook and the event loop. Returns 0 when the last window has closed,
  // or the code given to App::exit. A toolkit that cannot start throws std::runtime_error.
  int run(config::ApplicationContext context);

 private:
  std::vector<Service> services_;
  std::function<void(App&)> setup_;
  CommandHandler commands_;
  HostOptions options_;
  std::shared_ptr<EventHub> hub_;
};

}  // namespace kiv::desktop::host
