// The command table and invoke_handler: dispatch by exact name, argument decoding in the
// table's order, and one answer per handled call.
#include "kiv/desktop/backend.hpp"

#include <tbb/task_arena.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "backend/answer_records.hpp"
#include "backend/arguments.hpp"
#include "backend/command_workers.hpp"
#include "backend/commands.hpp"
#include "backend/preset_store.hpp"
#include "backend/source_images.hpp"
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

// What a command body may use besides its arguments: the platform services and the decoded
// preview sources of this backend.
struct CommandEnv : Platform {
  SourceImages* sources = nullptr;
};

// One argument of a command: its key and the reader of its JSON value.
template <class T>
struct Arg {
  std::string_view key;
  ReadResult<T> (*reader)(const json::Value&);
};

// A synchronous command: decodes its arguments and runs its body.
using Body = std::function<Answer(const Arguments&, const CommandEnv&)>;
// A command that answers later, from a task of its own.
using AsyncBody = void (*)(json::Value args, Responder responder, EventSink events,
                           std::function<void()> on_finished);

// Decodes the arguments in the order given, the first that fails answering for the call, then
// calls run(env, values...).
template <class Run>
Answer decode_and_run(const Arguments&, const CommandEnv& env, const Run& run) {
  return run(env);
}
template <class Run, class T, class... Rest>
Answer decode_and_run(const Arguments& a, const CommandEnv& env, const Run& run, const Arg<T>& arg,
                      const Rest&... rest) {
  auto value = a.record(arg.key, arg.reader);
  if (!value) return CommandError{std::move(value).error().text};
  return decode_and_run(
      a, env, [&](const CommandEnv& e, const auto&... more) { return run(e, *value, more...); },
      rest...);
}

// The body of a command taking the arguments `args`, in this order.
template <class Run, class... T>
Body taking(Run run, Arg<T>... args) {
  return [run, args...](const Arguments& a, const CommandEnv& env) -> Answer {
    return decode_and_run(a, env, run, args...);
  };
}

// Which lane a command runs on: reading commands side by side (those that come by the folder
// after the others), commands that change files or settings one at a time in call order, the
// batch in its own task.
enum class Access { reads, reads_in_numbers, writes, batch };

struct Command {
  std::string_view name;
  Access access;
  Body body;               // every command but the asynchronous one
  AsyncBody async = nullptr;  // resize_batch only
};

const std::vector<Command>& command_table() {
  static const std::vector<Command> table = {
      {"ping_core", Access::reads, taking([](const Platform&) { return ping_core(); })},
      {"make_files", Access::reads,
       taking([](const Platform&, const std::vector<std::string>& paths) { return make_files(paths); },
              Arg{"paths", text_list_argument})},
      {"resize_one", Access::writes,
       taking([](const Platform&, const std::string& path, const std::string& output,
                 const PipelineOptions& pipeline) { return resize_one(path, output, pipeline); },
              Arg{"path", text_argument}, Arg{"output", text_argument},
              Arg{"pipeline", pipeline_argument})},
      {"cli_status", Access::reads,
       taking([](const Platform& p) -> Answer { return to_json(cli_status(p)); })},
      {"scan_folder", Access::reads,
       taking([](const Platform&, const std::string& path,
                 bool recursive) { return scan_folder(path, recursive); },
              Arg{"path", text_argument}, Arg{"recursive", bool_argument})},
      {"cli_install", Access::writes,
       taking(
           [](const Platform& p, const std::string& name) {
             return from_platform(cli_install(p, name),
                                  [](const std::string& path) { return json::quote(path); });
           },
           Arg{"name", text_argument})},
      {"list_presets", Access::reads, taking([](const Platform&) { return list_presets_answer(); })},
      {"resize_batch", Access::batch, {}, spawn_resize_batch},
      {"get_app_dirs", Access::reads,
       taking([](const Platform& p) {
         return from_platform(get_app_dirs(p), [](const AppDirs& d) { return to_json(d); });
       })},
      {"cli_uninstall", Access::writes,
       taking([](const Platform& p,
                 const std::string& name) { return from_platform(cli_uninstall(p, name)); },
              Arg{"name", text_argument})},
      {"make_thumbnail", Access::reads_in_numbers,
       taking([](const Platform&, const std::string& path,
                 uint32_t max_edge) { return make_thumbnail(path, max_edge); },
              Arg{"path", text_argument}, Arg{"maxEdge", u32_argument})},
      {"preview_pipeline", Access::reads,
       taking(
           [](const CommandEnv& e, const std::string& path, const PipelineOptions& pipeline,
              uint32_t max_edge) { return preview_pipeline(path, pipeline, max_edge, *e.sources); },
           Arg{"path", text_argument}, Arg{"pipeline", pipeline_argument},
           Arg{"maxEdge", u32_argument})},
      {"save_user_preset", Access::writes,
       taking(
           [](const Platform& p, const Preset& preset) {
             return from_platform(save_user_preset(p, preset),
                                  [](const std::string& path) { return json::quote(path); });
           },
           Arg{"preset", preset_argument})},
      {"list_user_presets", Access::reads,
       taking([](const Platform& p) {
         return from_platform(list_user_presets(p), [](const std::string& j) { return j; });
       })},
      {"reveal_in_explorer", Access::writes,
       taking([](const Platform& p,
                 const std::string& path) { return from_platform(reveal_in_explorer(p, path)); },
              Arg{"path", text_argument})},
      {"delete_user_preset", Access::writes,
       taking([](const Platform& p,
                 const std::string& name) { return from_platform(delete_user_preset(p, name)); },
              Arg{"name", text_argument})},
      {"context_menu_status", Access::reads,
       taking([](const Platform& p) -> Answer {
         return std::string(context_menu_status(p) ? "true" : "false");
       })},
      {"context_menu_install", Access::writes,
       taking([](const Platform& p) { return from_platform(context_menu_install(p)); })},
      {"resize_one_with_stats", Access::writes,
       taking([](const Platform&, const std::string& path, const std::string& output,
                 const PipelineOptions& pipeline) {
                return resize_one_with_stats(path, output, pipeline);
              },
              Arg{"path", text_argument}, Arg{"output", text_argument},
              Arg{"pipeline", pipeline_argument})},
      {"context_menu_uninstall", Access::writes,
       taking([](const Platform& p) { return from_platform(context_menu_uninstall(p)); })},
  };
  return table;
}

size_t reading_workers(const BackendOptions& options) {
  if (options.inline_commands) return 0;
  return options.reading_workers > 0 ? options.reading_workers : CommandWorkers::default_readers();
}

class CommandBackend final : public Backend {
 public:
  CommandBackend(Platform platform, EventSink events, const BackendOptions& options)
      : events_(std::move(events)),
        sources_(options.reuse_sources ? kSourceImagesMaxEntries : 0),
        workers_(reading_workers(options)) {
    static_cast<Platform&>(env_) = std::move(platform);
    env_.sources = &sources_;
    if (!options.inline_commands) {
      const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
      arena_ = std::make_unique<tbb::task_arena>(std::max(2, cores - 2), 0);
    }
  }

  // After the batches, the workers finish their running and writing calls (declared last,
  // they go first), then the rest.
  ~CommandBackend() override { wait_for_batches(); }

  bool invoke_handler(const std::string& command, const json::Value& args,
                      Responder responder) override {
    for (const Command& c : command_table()) {
      if (c.name != command) continue;
      if (c.async != nullptr) {
        {
          std::lock_guard lock(mutex_);
          ++running_batches_;
        }
        c.async(args, std::move(responder), events_, [this] { batch_finished(); });
        return true;
      }
      // The call runs on a worker, which answers; the caller's thread goes back to its events.
      auto job = [this, &c, args, responder = std::move(responder)] {
        Answer answer = run_in_arena([&]() -> Answer {
          try {
            return c.body(Arguments(c.name, args), env_);
          } catch (const std::exception& e) {
            return CommandError{"other: " + std::string(e.what())};
          } catch (...) {
            return CommandError{"internal error"};  // what the bridge answers for the same
          }
        });
        if (answer) {
          responder.resolve(std::move(answer).value());
        } else {
          responder.reject(std::move(answer).error().text);
        }
      };
      if (c.access == Access::writes) {
        workers_.run_writing(std::move(job));
      } else if (c.access == Access::reads_in_numbers) {
        workers_.run_reading_after_others(std::move(job));
      } else {
        workers_.run_reading(std::move(job));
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
  // The commands' parallel loops share one arena of all but two logical processors, so the
  // window keeps cores to paint with and a running batch keeps its share of the pool.
  template <class F>
  Answer run_in_arena(F&& f) {
    if (!arena_) return f();
    std::optional<Answer> answer;
    arena_->execute([&] { answer.emplace(f()); });
    return std::move(*answer);
  }

  void batch_finished() {
    std::lock_guard lock(mutex_);
    if (--running_batches_ == 0) idle_.notify_all();
  }

  CommandEnv env_;
  EventSink events_;
  SourceImages sources_;
  std::mutex mutex_;
  std::condition_variable idle_;
  size_t running_batches_ = 0;
  std::unique_ptr<tbb::task_arena> arena_;
  CommandWorkers workers_;  // last: its threads use everything above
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

std::unique_ptr<Backend> make_backend(Platform platform, EventSink events, BackendOptions options) {
  return std::make_unique<CommandBackend>(std::move(platform), std::move(events), options);
}

std::unique_ptr<Backend> make_backend(Platform platform, EventSink events) {
  return make_backend(std::move(platform), std::move(events), BackendOptions{});
}

std::unique_ptr<Backend> make_backend(EventSink events) {
  return make_backend(make_system_platform(), std::move(events));
}

}  // namespace kiv::desktop
