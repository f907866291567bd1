// run: registers the services and the command handler, builds the application context on a
// start-up thread with an 8 MiB stack, and runs the event loop until the window closes.
#include "app/run.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>

#include "kiv/desktop/backend.hpp"

namespace kiv::desktop::app {

void setup_main_window(host::App& app) {
  host::Window* main = app.window("main");
  if (!main) return;
  (void)main->show();       // a refusal is ignored,
  (void)main->set_focus();  // and the focus is asked for anyway
}

namespace {

constexpr size_t kContextStack = 8u * 1024u * 1024u;

struct ContextJob {
  const StartHooks* hooks;
  std::optional<config::ApplicationContext> result;
};

// context_thread_entry: the body of the start-up thread.
void* context_thread_entry(void* arg) {
  auto* job = static_cast<ContextJob*>(arg);
  try {
    if (job->hooks->inside_context_thread) job->hooks->inside_context_thread();
    job->result.emplace(config::generated_context(config::embedded_assets()));
  } catch (...) {
    // Leaves result empty: the caller reports the failure and ends with 101.
  }
  return nullptr;
}

[[noreturn]] void fatal(const char* what, int err) {
  std::fprintf(stderr, "corvela: %s: %s\n", what, std::strerror(err));
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

int run(const StartHooks& hooks) {
  // GLib's structured log writer is in place from the first message; the program writes no
  // log records of its own.
  host::AppBuilder builder;

  auto service = [&hooks](host::Service s) {
    return hooks.wrap_service ? hooks.wrap_service(std::move(s)) : s;
  };
  builder.service(
      service(host::shell_service(hooks.uri_opener ? hooks.uri_opener() : host::UriOpener{})));
  builder.service(service(host::dialog_service()));
  builder.service(service(host::fs_service()));

  builder.setup([&hooks](host::App& app) {
    setup_main_window(app);
    if (hooks.after_setup) hooks.after_setup(app);
  });

  EventSink sink = builder.event_sink();
  if (hooks.on_event_sink) hooks.on_event_sink(sink);
  std::shared_ptr<Backend> backend = make_backend(make_system_platform(), sink, hooks.backend);
  host::CommandHandler invoke_handler = [backend](const std::string& name, std::string&& args,
                                                  Responder r) {
    return backend->invoke_with_text(name, std::move(args), std::move(r));
  };
  builder.commands(hooks.wrap_commands ? hooks.wrap_commands(std::move(invoke_handler))
                                       : std::move(invoke_handler));
  builder.options(hooks.options);

  ContextJob job{&hooks, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  if (int err = pthread_attr_setstacksize(&attr, kContextStack); err != 0)
    fatal("unable to create thread with 8MiB stack", err);
  pthread_t thread;
  if (int err = pthread_create(&thread, &attr, context_thread_entry, &job); err != 0)
    fatal("unable to create thread with 8MiB stack", err);
  pthread_attr_destroy(&attr);
  pthread_setname_np(thread, "kiv-context");
  if (int err = pthread_join(thread, nullptr); err != 0)
    fatal("waiting for the start-up thread failed", err);

  if (!job.result) {
    std::fputs("corvela: the application context failed during its creation\n", stderr);
    std::fflush(stderr);
    return 101;
  }

  try {
    return builder.run(std::move(*job.result));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "corvela: %s\n", e.what());
    std::fflush(stderr);
    return 1;
  }
}

}  // namespace kiv::desktop::app
