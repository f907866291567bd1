// The start of the desktop program.
#pragma once

#include <functional>

#include "config/context.hpp"
#include "host/host.hpp"
#include "kiv/desktop/backend.hpp"

namespace kiv::desktop::app {

// What a test build adds to the start: page scripts, commands and services of its own.
struct StartHooks {
  host::HostOptions options;
  std::function<host::CommandHandler(host::CommandHandler)> wrap_commands;
  std::function<host::UriOpener()> uri_opener;
  std::function<void(host::App&)> after_setup;
  std::function<void(const EventSink&)> on_event_sink;
  std::function<void()> inside_context_thread;               // runs before generated_context
  std::function<host::Service(host::Service)> wrap_service;  // each of the three services
  BackendOptions backend;  // how the commands run (measurements compare the ways)
};

// Shows the window "main" and gives it the focus; a missing window or a refused request is
// ignored, so the start never stops here.
void setup_main_window(host::App& app);

// The whole start: services, hooks, the context on an 8 MiB thread, the event loop. Returns the
// process's exit code: 0 when the window has closed, 101 when the context failed to build.
int run(const StartHooks& hooks = {});

}  // namespace kiv::desktop::app
