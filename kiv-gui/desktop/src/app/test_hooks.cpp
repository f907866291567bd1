// Hooks of the functional test build, driven by environment variables:
//   KIV_TEST_SCRIPT      page script added at document end (it drives the checks)
//   KIV_TEST_PHASE       text handed to the script through __test_env
//   KIV_TEST_SCREENSHOT  PNG written from the web view when the script reports
//   KIV_TEST_TIMEOUT     seconds until the program gives up with exit code 2 (default 60)
//   KIV_TEST_EARLY_EVENTS  three "test:early" events sent before the page exists
//   KIV_TEST_FAIL_CONTEXT  building the application context fails
//   KIV_TEST_READY_FILE  written by __test_ready, so a driver outside can start its input; it
//                        holds the call's note (a line telling that driver what to do) or "ready"
//   KIV_TEST_DROP_FILES  JSON text handed to the script through __test_env
//   KIV_TEST_COMMANDS_INLINE  commands run on the main thread, one at a time, and previews
//                        decode anew each time (for measuring the window against that way)
// Test commands: __test_env, __test_ready {note}, __test_done {ok, report}, __test_emit {event,
// count, pad} (sent from another thread; answers null, or a text of pad characters),
// __test_shell_log (targets given to the link opener),
// __test_make_photo {width, height} (a noisy JPEG in $HOME; answers its path),
// __test_answer_dialogs {prompt: [texts], confirm: [bools]} (queues answers for the page's prompt
// and yes/no dialogs; with nothing queued the real dialog shows), __test_dialog_log (the
// questions answered from the queue, as {kind, message}), __test_loop_meter {op: "start" |
// "stop"} (a timer on the main loop every 2 ms at the priority of input events; "stop" answers
// the longest gap between two of its ticks since "start", as {worstGapMs, gapsOver50Ms, ticks}).
#include "app/test_hooks.hpp"

#include <glib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kiv/encode.hpp"
#include "kiv/image.hpp"

namespace kiv::desktop::app {
namespace {

// How late the main loop runs a timer that is due every 2 ms: a gap well past 2 ms is a stall
// in which no input event or repaint of the window could run.
struct LoopMeter {
  static constexpr guint kTickMs = 2;
  guint source = 0;
  gint64 last_us = 0;
  gint64 worst_us = 0;
  uint64_t ticks = 0;
  uint64_t over_50ms = 0;

  void start() {
    stop();
    last_us = g_get_monotonic_time();
    worst_us = 0;
    ticks = over_50ms = 0;
    source = g_timeout_add_full(G_PRIORITY_DEFAULT, kTickMs, &LoopMeter::tick, this, nullptr);
  }
  void stop() {
    if (source != 0) g_source_remove(source);
    source = 0;
  }
  static gboolean tick(gpointer p) {
    auto* m = static_cast<LoopMeter*>(p);
    const gint64 now = g_get_monotonic_time();
    const gint64 gap = now - m->last_us;
    m->last_us = now;
    m->worst_us = std::max(m->worst_us, gap);
    m->ticks += 1;
    if (gap > 50'000) m->over_50ms += 1;
    return G_SOURCE_CONTINUE;
  }
};

struct TestState {
  host::App* app = nullptr;
  LoopMeter loop_meter;
  EventSink sink;
  std::vector<std::string> opened;
  std::deque<std::string> prompt_answers;
  std::deque<bool> confirm_answers;
  std::vector<std::pair<std::string, std::string>> dialogs;  // kind, message
};

const char* env(const char* name) {
  const char* v = std::getenv(name);
  return v && *v ? v : nullptr;
}

std::string text_arg(const json::Value& args, const char* key) {
  const json::Value* v = args.find(key);
  return v && v->type() == json::Type::string ? v->as_string() : std::string();
}

// Noise compresses badly and decodes slowly: a stand-in for a large photo.
bool write_noise_jpeg(const std::string& path, uint32_t width, uint32_t height) {
  auto image = Image::create(width, height, PixelLayout::rgb8);
  if (!image || width == 0 || height == 0) return false;
  uint32_t state = 0x9e3779b9u;
  uint8_t* p = image->pixels.data();
  for (size_t i = 0; i < image->pixels.size(); ++i) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    p[i] = static_cast<uint8_t>(state >> 24);
  }
  auto jpeg = encode_jpeg(*image, 90);
  if (!jpeg) return false;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(jpeg->data()),
            static_cast<std::streamsize>(jpeg->size()));
  return static_cast<bool>(out);
}

}  // namespace

StartHooks test_hooks_from_environment() {
  auto state = std::make_shared<TestState>();
  StartHooks hooks;
  if (const char* path = env("KIV_TEST_SCRIPT")) {
    std::ifstream in(path, std::ios::binary);
    hooks.options.extra_page_scripts.emplace_back(std::istreambuf_iterator<char>(in),
                                                  std::istreambuf_iterator<char>());
    hooks.options.console_to_stdout = true;
  }
  if (env("KIV_TEST_COMMANDS_INLINE")) {
    hooks.backend.inline_commands = true;
    hooks.backend.reuse_sources = false;
  }
  hooks.options.answer_prompt = [state](const std::string& message) -> std::optional<std::string> {
    if (state->prompt_answers.empty()) return std::nullopt;
    std::string answer = std::move(state->prompt_answers.front());
    state->prompt_answers.pop_front();
    state->dialogs.emplace_back("prompt", message);
    return answer;
  };
  hooks.wrap_service = [state](host::Service s) {
    if (s.name != "dialog") return s;
    s.handle = [state, inner = s.handle](host::ServiceCall call) {
      if (call.op != "confirm" || state->confirm_answers.empty()) return inner(std::move(call));
      bool yes = state->confirm_answers.front();
      state->confirm_answers.pop_front();
      state->dialogs.emplace_back("confirm", text_arg(call.args, "message"));
      call.responder.resolve(yes ? "true" : "false");
    };
    return s;
  };

  if (env("KIV_TEST_FAIL_CONTEXT"))
    hooks.inside_context_thread = [] {
      throw std::runtime_error("forced failure of the test build");
    };

  hooks.on_event_sink = [state](const EventSink& sink) {
    state->sink = sink;
    if (env("KIV_TEST_EARLY_EVENTS")) {
      std::thread early([sink] {
        for (int i = 1; i <= 3; ++i) sink("test:early", "{\"n\":" + std::to_string(i) + "}");
      });
      early.join();
    }
  };

  hooks.uri_opener = [state] {
    return host::UriOpener([state](const std::string& uri, std::function<void(std::string)> done) {
      state->opened.push_back(uri);
      done("");
    });
  };

  hooks.after_setup = [state](host::App& app) {
    state->app = &app;
    int seconds = env("KIV_TEST_TIMEOUT") ? std::atoi(env("KIV_TEST_TIMEOUT")) : 60;
    g_timeout_add_seconds(
        static_cast<guint>(seconds > 0 ? seconds : 60),
        [](gpointer p) -> gboolean {
          std::fputs("test: timed out waiting for the page's report\n", stdout);
          std::fflush(stdout);
          static_cast<TestState*>(p)->app->exit(2);
          return G_SOURCE_REMOVE;
        },
        state.get());
  };

  hooks.wrap_commands = [state](host::CommandHandler inner) {
    return host::CommandHandler([state, inner](const std::string& name, std::string&& args_json,
                                               Responder r) {
      if (!name.starts_with("__test_")) return inner(name, std::move(args_json), std::move(r));
      // The test commands read their small arguments here, on the main loop.
      auto read = read_call_arguments(args_json);
      if (!read) {
        r.reject(std::move(read).error());
        return true;
      }
      const json::Value& args = *read;
      if (name == "__test_env") {
        json::Writer w;
        w.begin_object().key("phase").string(env("KIV_TEST_PHASE") ? env("KIV_TEST_PHASE") : "");
        w.key("files")
            .string(env("KIV_TEST_DROP_FILES") ? env("KIV_TEST_DROP_FILES") : "[]")
            .end_object();
        r.resolve(w.take());
        return true;
      }
      if (name == "__test_ready") {
        if (const char* path = env("KIV_TEST_READY_FILE")) {
          // Written aside and renamed, so the driver never reads a half-written note.
          const std::string note = text_arg(args, "note"), aside = std::string(path) + ".part";
          std::ofstream(aside) << (note.empty() ? "ready" : note) << '\n';
          std::rename(aside.c_str(), path);
        }
        r.resolve("null");
        return true;
      }
      if (name == "__test_shell_log") {
        json::Writer w;
        w.begin_array();
        for (const auto& u : state->opened) w.string(u);
        w.end_array();
        r.resolve(w.take());
        return true;
      }
      if (name == "__test_make_photo") {
        auto size = [&](const char* key) {
          const json::Value* v = args.find(key);
          return v && v->type() == json::Type::number
                     ? static_cast<uint32_t>(std::strtoul(v->token().c_str(), nullptr, 10))
                     : 0u;
        };
        const std::string path = std::string(env("HOME") ? env("HOME") : "/tmp") + "/photo.jpg";
        if (!write_noise_jpeg(path, size("width"), size("height"))) {
          r.reject("the photo could not be written");
        } else {
          r.resolve(json::quote(path));
        }
        return true;
      }
      if (name == "__test_answer_dialogs") {
        if (const json::Value* prompt = args.find("prompt");
            prompt && prompt->type() == json::Type::array)
          for (const json::Value& v : prompt->items())
            if (v.type() == json::Type::string) state->prompt_answers.push_back(v.as_string());
        if (const json::Value* confirm = args.find("confirm");
            confirm && confirm->type() == json::Type::array)
          for (const json::Value& v : confirm->items())
            if (v.type() == json::Type::boolean) state->confirm_answers.push_back(v.as_bool());
        r.resolve("null");
        return true;
      }
      if (name == "__test_dialog_log") {
        json::Writer w;
        w.begin_array();
        for (const auto& [kind, message] : state->dialogs)
          w.begin_object().key("kind").string(kind).key("message").string(message).end_object();
        w.end_array();
        r.resolve(w.take());
        return true;
      }
      if (name == "__test_emit") {
        std::string event = text_arg(args, "event");
        const json::Value* count = args.find("count");
        int n =
            count && count->type() == json::Type::number ? std::atoi(count->token().c_str()) : 1;
        std::thread worker([sink = state->sink, event, n] {
          for (int i = 0; i < n; ++i) sink(event, "{\"n\":" + std::to_string(i) + "}");
        });
        worker.join();
        // "pad": an answer of that many characters, big enough to be fetched.
        const json::Value* pad = args.find("pad");
        const size_t pad_size = pad && pad->type() == json::Type::number
                                    ? static_cast<size_t>(std::atoll(pad->token().c_str()))
                                    : 0;
        r.resolve(pad_size ? "\"" + std::string(pad_size, 'x') + "\"" : "null");
        return true;
      }
      if (name == "__test_loop_meter") {
        LoopMeter& m = state->loop_meter;
        if (text_arg(args, "op") == "start") {
          m.start();
          r.resolve("null");
          return true;
        }
        if (m.source == 0) {
          r.reject("the loop meter is not running");
          return true;
        }
        m.tick(&m);  // the gap up to this call counts too
        m.stop();
        char figures[160];
        std::snprintf(
            figures, sizeof figures, "{\"worstGapMs\":%.1f,\"gapsOver50Ms\":%llu,\"ticks\":%llu}",
            static_cast<double>(m.worst_us) / 1000.0, static_cast<unsigned long long>(m.over_50ms),
            static_cast<unsigned long long>(m.ticks));
        r.resolve(figures);
        return true;
      }
      if (name == "__test_done") {
        const json::Value* ok = args.find("ok");
        bool passed = ok && ok->type() == json::Type::boolean && ok->as_bool();
        std::fprintf(stdout, "%s\n", text_arg(args, "report").c_str());
        std::fflush(stdout);
        r.resolve("null");
        host::Window* main = state->app ? state->app->window("main") : nullptr;
        // A passing run ends the way a user ends it, by closing the window (exit code 0).
        auto finish = [state, passed] {
          host::Window* w = state->app->window("main");
          if (passed && w)
            w->close();
          else
            state->app->exit(1);
        };
        if (main && env("KIV_TEST_SCREENSHOT")) {
          main->snapshot_png(env("KIV_TEST_SCREENSHOT"), [finish](bool saved) {
            if (!saved) std::fputs("test: the screenshot could not be saved\n", stdout);
            finish();
          });
        } else {
          finish();
        }
        return true;
      }
      return inner(name, std::move(args_json), std::move(r));
    });
  };
  return hooks;
}

}  // namespace kiv::desktop::app
