// The command table and invoke_handler: dispatch by exact name, argument decoding in the
// table's order, and one answer per handled call.
#include "kiv/desktop/backend.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string_view>

#include "backend/arguments.hpp"
#include "backend/commands.hpp"
#include "backend/preset_store.hpp"
#include "backend/records.hpp"
#include "kiv/desktop/integration.hpp"
#include "kiv/option_readers.hpp"
#include "kiv/presets.hpp"

namespace kiv::desktop {

namespace {

const std::string kNull = "null";

Answer from_platform(PlatformStatus s) {
  if (!s) return CommandError{std::move(s).error().text};
  return kNull;
}
template <class T, class Write>
Answer from_platform(PlatformResult<T> r, Write write) {
  if (!r) return CommandError{std::move(r).error().text};
  return write(*r);
}

// A synchronous command: decodes its arguments and runs its body.
using Body = std::function<Answer(const Arguments&, const Platform&)>;

// Unwraps an argument or returns its decoding error from the enclosing body.
#define KIV_ARG(var, expr)                                   \
  auto var##_result = (expr);                                \
  if (!var##_result) {                                       \
    return CommandError{std::move(var##_result).error().text}; \
  }                                                          \
  auto& var = *var##_result

struct Command {
  std::string_view name;
  Body body;  // empty for resize_batch, which runs in its own task
};

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      {"ping_core", [](const Arguments&, const Platform&) { return ping_core(); }},
      {"make_files",
       [](const Arguments& a, const Platform&) -> Answer {
         KIV_ARG(paths, a.text_list("paths"));
         return make_files(paths);
       }},
      {"resize_one",
       [](const Arguments& a, const Platform&) -> Answer {
         KIV_ARG(path, a.text("path"));
         KIV_ARG(output, a.text("output"));
         KIV_ARG(pipeline, a.record("pipeline", pipeline_argument));
         return resize_one(path, output, pipeline);
       }},
      {"cli_status",
       [](const Arguments&, const Platform& p) -> Answer { return to_json(cli_status(p)); }},
      {"scan_folder",
       [](const Arguments& a, const Platform&) -> Answer {
         KIV_ARG(path, a.text("path"));
         KIV_ARG(recursive, a.boolean("recursive"));
         return scan_folder(path, recursive);
       }},
      {"cli_install",
       [](const Arguments& a, const Platform& p) -> Answer {
         KIV_ARG(name, a.text("name"));
         return from_platform(cli_install(p, name),
                              [](const std::string& path) { return json::quote(path); });
       }},
      {"list_presets", [](const Arguments&, const Platform&) -> Answer {
         return list_presets_answer();
       }},
      {"resize_batch", {}},
      {"get_app_dirs",
       [](const Arguments&, const Platform& p) -> Answer {
         return from_platform(get_app_dirs(p), [](const AppDirs& d) { return to_json(d); });
       }},
      {"cli_uninstall",
       [](const Arguments& a, const Platform& p) -> Answer {
         KIV_ARG(name, a.text("name"));
         return from_platform(cli_uninstall(p, name));
       }},
      {"make_thumbnail",
       [](const Arguments& a, const Platform&) -> Answer {
         KIV_ARG(path, a.text("path"));
         KIV_ARG(max_edge, a.u32("maxEdge"));
         return make_thumbnail(path, max_edge);
       }},
      {"preview_pipeline",
       [](const Arguments& a, const Platform&) -> Answer {
         KIV_ARG(path, a.text("path"));
         KIV_ARG(pipeline, a.record("pipeline", pipeline_argument));
         KIV_ARG(max_edge, a.u32("maxEdge"));
         return preview_pipeline(path, pipeline, max_edge);
       }},
      {"save_user_preset",
       [](const Arguments& a, const Platform& p) -> Answer {
         KIV_ARG(preset, a.record("preset", preset_argument));
         return from_platform(save_user_preset(p, preset),
                              [](const std::string& path) { return json::quote(path); });
       }},
      {"list_user_presets",
       [](const Arguments&, const Platform& p) -> Answer {
         return from_platform(list_user_presets(p), [](const std::string& j) { return j; });
       }},
      {"reveal_in_explorer",
       [](const Arguments& a, const Platform& p) -> Answer {
         KIV_ARG(path, a.text("path"));
         return from_platform(reveal_in_explorer(p, path));
       }},
      {"delete_user_preset",
       [](const Arguments& a, const Platform& p) -> Answer {
         KIV_ARG(name, a.text("name"));
         return from_platform(delete_user_preset(p, name));
       }},
      {"context_menu_status",
       [](const Arguments&, const Platform& p) -> Answer {
         return std::string(context_menu_status(p) ? "true" : "false");
       }},
      {"context_menu_install",
       [](const Arguments&, const Platform& p) -> Answer {
         return from_platform(context_menu_install(p));
       }},
      {"resize_one_with_stats",
       [](const Arguments& a, const Platform&) -> Answer {
         KIV_ARG(path, a.text("path"));
         KIV_ARG(output, a.text("output"));
         KIV_ARG(pipeline, a.record("pipeline", pipeline_argument));
         return resize_one_with_stats(path, output, pipeline);
       }},
      {"context_menu_uninstall",
       [](const Arguments&, const Platform& p) -> Answer {
         return from_platform(context_menu_uninstall(p));
       }},
  };
  return table;
}

#undef KIV_ARG

class CommandBackend final : public Backend {
 public:
  CommandBackend(Platform platform, EventSink events)
      : platform_(std::move(platform)), events_(std::move(events)) {}

  ~CommandBackend() override { wait_for_batches(); }

  bool invoke_handler(const std::string& command, const json::Value& args,
                      Responder responder) override {
    for (const Command& c : command_table()) {
      if (c.name != command) continue;
      if (!c.body) {
        {
          std::lock_guard lock(mutex_);
          ++running_batches_;
        }
        spawn_resize_batch(args, std::move(responder), events_, [this] { batch_finished(); });
        return true;
      }
      Answer answer = [&]() -> Answer {
        try {
          return c.body(Arguments(c.name, args), platform_);
        } catch (const std::exception& e) {
          return CommandError{"other: " + std::string(e.what())};
        }
      }();
      if (answer) {
        responder.resolve(std::move(answer).value());
      } else {
        responder.reject(std::move(answer).error().text);
      }
      return true;
    }
    return false;
  }

  void wait_for_batches() override {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_batches_ == 0; });
  }

 private:
  void batch_finished() {
    std::lock_guard lock(mutex_);
    if (--running_batches_ == 0) idle_.notify_all();
  }

  Platform platform_;
  EventSink events_;
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t running_batches_ = 0;
};

}  // namespace

const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const Command& c : command_table()) out.emplace_back(c.name);
    return out;
  }();
  return names;
}

std::unique_ptr<Backend> make_backend(Platform platform, EventSink events) {
  return std::make_unique<CommandBackend>(std::move(platform), std::move(events));
}

std::unique_ptr<Backend> make_backend(EventSink events) {
  return make_backend(make_system_platform(), std::move(events));
}

}  // namespace kiv::desktop
