// Calling the backend and waiting for the answers, for the code that drives it from outside the
// window: the command-line tools and the tests.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kiv/desktop/backend.hpp"
#include "kiv/json.hpp"

namespace kiv::desktop {

// One call's answer: the JSON answer when ok, else the error text.
struct CallAnswer {
  bool ok = false;
  std::string text;
};

// Calls issued together (from one thread), each answer kept in its own place; the answers may
// come from any thread. An answer that comes after this object is gone is dropped safely.
class PendingCalls {
 public:
  PendingCalls();
  ~PendingCalls();
  PendingCalls(const PendingCalls&) = delete;
  PendingCalls& operator=(const PendingCalls&) = delete;

  // Issues the call; false, with nothing to wait for, when the backend does not handle the name.
  bool issue(Backend& backend, const std::string& name, const json::Value& args);
  // The same with the arguments as JSON text, as the window hands them over.
  bool issue_with_text(Backend& backend, const std::string& name, std::string args_json);
  // Waits until every issued call has answered; the answers in the order the calls were issued.
  std::vector<CallAnswer> wait();
  // The answers received so far, each of them counted (a call answers once).
  size_t answers_received() const;

 private:
  bool issue_through(const std::function<bool(const Responder&)>& invoke);

  struct State;
  std::shared_ptr<State> state_;
};

// Calls one command and waits for its one answer; nothing when the name is not handled.
std::optional<CallAnswer> call_and_wait(Backend& backend, const std::string& name,
                                        const json::Value& args);

}  // namespace kiv::desktop
