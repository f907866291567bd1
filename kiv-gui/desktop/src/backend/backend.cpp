// invoke_handler: dispatch by exact name to the command table's lanes, one answer per handled
// call, and the backend's construction.
#include "kiv/desktop/backend.hpp"

#include <tbb/task_arena.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "backend/command_table.hpp"
#include "backend/command_workers.hpp"
#include "backend/source_images.hpp"

namespace kiv::desktop::backend {

namespace {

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
    const Command* c = find_command(command);
    if (c == nullptr) return false;
    run(*c, CallArguments{args, {}}, std::move(responder));
    return true;
  }

  bool invoke_with_text(const std::string& command, std::string&& args_json,
                        Responder responder) override {
    const Command* c = find_command(command);
    if (c == nullptr) return false;
    run(*c, CallArguments{std::nullopt, std::move(args_json)}, std::move(responder));
    return true;
  }

  void wait_for_batches() override {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return running_batches_ == 0; });
  }

 private:
  // A call's arguments: the object, or its text still to be read.
  struct CallArguments {
    std::optional<json::Value> value;
    std::string text;
    Result<json::Value, std::string> take() {
      if (value) return std::move(*value);
      return read_call_arguments(text);
    }
  };

  static const Command* find_command(const std::string& name) {
    for (const Command& c : command_table()) {
      if (c.name == name) return &c;
    }
    return nullptr;
  }

  void run(const Command& c, CallArguments call, Responder responder) {
    if (c.async != nullptr) {
      {
        std::lock_guard lock(mutex_);
        ++running_batches_;
      }
      start_async(c, std::move(call), std::move(responder));
      return;
    }
    // The call runs on a worker, which reads its arguments and answers; the caller's thread
    // goes back to its events.
    auto job = [this, &c, call = std::move(call), responder = std::move(responder)]() mutable {
      auto args = call.take();
      if (!args) {
        responder.reject(std::move(args).error());
        return;
      }
      Answer answer = run_in_arena([&]() -> Answer {
        try {
          return c.body.run(Arguments(c.name, *args), env_);
        } catch (...) {
          return CommandError{stray_command_error()};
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
  }

  // The batch reads its arguments on a thread of its own when they came as text (on the
  // caller's thread with inline commands, the plain way), then starts its task.
  void start_async(const Command& c, CallArguments call, Responder responder) {
    auto start = [this, &c](CallArguments& arguments, Responder& answer) {
      auto args = arguments.take();
      if (!args) {
        answer.reject(std::move(args).error());
        batch_finished();
        return;
      }
      c.async(std::move(*args), std::move(answer), events_, [this] { batch_finished(); });
    };
    if (call.value || !arena_) {
      start(call, responder);
      return;
    }
    // The arguments are shared with the thread, so they are still here when it cannot start.
    auto shared = std::make_shared<CallArguments>(std::move(call));
    try {
      std::thread([start, shared, responder]() mutable { start(*shared, responder); }).detach();
    } catch (const std::system_error&) {
      start(*shared, responder);  // no thread to spare: read here
    }
  }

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

}  // namespace kiv::desktop::backend

namespace kiv::desktop {

const std::vector<std::string>& command_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const backend::Command& c : backend::command_table()) out.emplace_back(c.name);
    return out;
  }();
  return names;
}

std::unique_ptr<Backend> make_backend(Platform platform, EventSink events, BackendOptions options) {
  return std::make_unique<backend::CommandBackend>(std::move(platform), std::move(events), options);
}

std::unique_ptr<Backend> make_backend(Platform platform, EventSink events) {
  return make_backend(std::move(platform), std::move(events), BackendOptions{});
}

std::unique_ptr<Backend> make_backend(EventSink events) {
  return make_backend(make_system_platform(), std::move(events));
}

}  // namespace kiv::desktop
