// The backend's one entry point: a command name and its JSON arguments in, one answer out.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kiv/desktop/platform.hpp"
#include "kiv/json.hpp"

namespace kiv::desktop {

// One answer per handled call: resolve with a JSON text, or reject with an error text.
// Either may be called from another thread (resize_batch answers from its task).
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
  // unknown name returns false without answering.
  virtual bool invoke_handler(const std::string& command, const json::Value& args,
                              Responder responder) = 0;
  // Waits until every batch started so far has answered (used when the program ends).
  virtual void wait_for_batches() = 0;
};

// The backend with the platform services of this machine, sending events to the sink.
std::unique_ptr<Backend> make_backend(EventSink events);
// The backend with the given platform services (tests use fakes).
std::unique_ptr<Backend> make_backend(Platform platform, EventSink events);

// The twenty command names, in the table's order.
const std::vector<std::string>& command_names();

}  // namespace kiv::desktop
