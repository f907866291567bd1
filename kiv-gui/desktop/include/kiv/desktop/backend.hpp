// The backend's one entry point: a command name and its JSON arguments in, one answer out.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/desktop/platform.hpp"
#include "kiv/json.hpp"
#include "kiv/result.hpp"

namespace kiv::desktop {

// One answer per handled call: resolve with a JSON text, or reject with an error text.
// Either may be called from another thread (the command workers and the batch task answer).
struct Responder {
  std::function<void(std::string answer_json)> resolve;
  std::function<void(std::string error_text)> reject;
};

// Batch events: the event name ("batch:progress", ...) and its JSON payload. Called from the
// pool's threads; the host hands them to its main loop.
using EventSink = std::function<void(const std::string& event, const std::string& payload_json)>;

class Backend {
 public:
  virtual ~Backend() = default;
  // Answers a call that names one of the twenty commands exactly once and returns true; for an
  // unknown name returns false without answering. The answer comes from a worker thread, after
  // invoke_handler has returned (with BackendOptions::inline_commands, before it returns).
  virtual bool invoke_handler(const std::string& command, const json::Value& args,
                              Responder responder) = 0;
  // The same with the argument object as JSON text, which is read on the thread that runs the
  // command, never on the caller's: text that read_call_arguments refuses is answered with its
  // refusal. The text is taken only for a known name; for an unknown one it is left unread.
  virtual bool invoke_with_text(const std::string& command, std::string&& args_json,
                                Responder responder) = 0;
  // Waits until every batch started so far has answered (used when the program ends).
  virtual void wait_for_batches() = 0;
};

// How the synchronous commands run. By default each call goes to a worker and is answered from
// there: commands that only read run side by side on a few workers, commands that change files
// or settings one at a time in call order; repeated previews of an unchanged file reuse its
// decoded image.
struct BackendOptions {
  // Every synchronous command runs on the calling thread before invoke_handler returns, one
  // call at a time (benchmarks compare the two ways).
  bool inline_commands = false;
  // Reading commands that may run at once; 0 picks the program's default.
  size_t reading_workers = 0;
  // Keep the most recent decoded preview sources.
  bool reuse_sources = true;
};

// The backend with the platform services of this machine, sending events to the sink.
std::unique_ptr<Backend> make_backend(EventSink events);
// The backend with the given platform services (tests use fakes).
std::unique_ptr<Backend> make_backend(Platform platform, EventSink events);
std::unique_ptr<Backend> make_backend(Platform platform, EventSink events, BackendOptions options);

// A call's argument object read from its JSON text, or the text of the refusal ("invalid
// arguments: " and the parser's message, or "expected a JSON object"). Shared by the backend
// and the host's bridge, which links no backend.
inline Result<json::Value, std::string> read_call_arguments(std::string_view args_json) {
  auto parsed = json::parse(args_json);
  if (!parsed) return "invalid arguments: " + parsed.error().message;
  if (parsed->type() != json::Type::object) {
    return std::string("invalid arguments: expected a JSON object");
  }
  return std::move(parsed).value();
}

// What a stray exception says: a standard exception's what(), nothing for a throw of any other
// type (or no exception). A batch task that ends by one answers "task N panicked", followed by
// " with message " and this text quoted where there is one.
inline std::optional<std::string> stray_exception_message(const std::exception_ptr& stray) {
  try {
    if (stray) std::rethrow_exception(stray);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return std::nullopt;
}

// The same for the answer of the call it ended, "unknown failure" where it says nothing. The
// one rendering of stray exceptions: a command answers it as an `Other` error ("other: ..."),
// the bridge, whose own routing failed, after "internal error: ". Shared by the backend and the
// host's bridge.
inline std::string stray_exception_text(const std::exception_ptr& stray) {
  return stray_exception_message(stray).value_or("unknown failure");
}

// The twenty command names, in the table's order.
const std::vector<std::string>& command_names();

}  // namespace kiv::desktop
