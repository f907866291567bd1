// Calls issued together and waited for together.
#include "kiv/desktop/calls.hpp"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>

namespace kiv::desktop {

// The state sits behind a shared pointer that each answer callback copies, so a responder that
// answers after this object is gone still writes into live state. `answers` and `received` are
// read and written only under `mutex`.
struct PendingCalls::State {
  std::mutex mutex;
  std::condition_variable answered;
  std::vector<CallAnswer> answers;  // one place per handled call
  // This counts the answers given so far. `wait` ends once it reaches the number of reserved
  // places.
  size_t received = 0;
};

PendingCalls::PendingCalls() : state_(std::make_shared<State>()) {}
PendingCalls::~PendingCalls() = default;

bool PendingCalls::issue(Backend& backend, const std::string& name, const json::Value& args) {
  return issue_through(
      [&](const Responder& responder) { return backend.invoke_handler(name, args, responder); });
}

bool PendingCalls::issue_with_text(Backend& backend, const std::string& name,
                                   std::string args_json) {
  return issue_through([&](const Responder& responder) {
    return backend.invoke_with_text(name, std::move(args_json), responder);
  });
}

bool PendingCalls::issue_through(const std::function<bool(const Responder&)>& invoke) {
  size_t at;
  {
    std::lock_guard lock(state_->mutex);
    // The place is reserved before `invoke` runs, so an answer given at once, inside `invoke`,
    // already finds its index. For example, the second call issued gets `at` = 1.
    at = state_->answers.size();
    state_->answers.emplace_back();
  }
  // Each answer fills its own place by index, so the answers come back in issue order whatever
  // order they arrive in.
  auto answer = [state = state_, at](bool ok, std::string text) {
    std::lock_guard lock(state->mutex);
    state->answers[at] = CallAnswer{ok, std::move(text)};
    ++state->received;
    state->answered.notify_all();
  };
  if (invoke(Responder{[answer](std::string a) { answer(true, std::move(a)); },
                       [answer](std::string e) { answer(false, std::move(e)); }})) {
    return true;
  }
  // Not handled, so never answered: its place goes again. Nothing can have been added behind
  // it, since the calls are issued from one thread.
  std::lock_guard lock(state_->mutex);
  state_->answers.pop_back();
  return false;
}

std::vector<CallAnswer> PendingCalls::wait() {
  std::unique_lock lock(state_->mutex);
  // With no call issued, the size is 0 and `received` is 0, so this returns at once with an empty
  // vector.
  state_->answered.wait(lock, [&] { return state_->received >= state_->answers.size(); });
  return state_->answers;
}

size_t PendingCalls::answers_received() const {
  std::lock_guard lock(state_->mutex);
  return state_->received;
}

std::optional<CallAnswer> call_and_wait(Backend& backend, const std::string& name,
                                        const json::Value& args) {
  PendingCalls call;
  if (!call.issue(backend, name, args)) return std::nullopt;
  // Exactly one call was issued and handled, so `front` is its answer.
  return call.wait().front();
}

}  // namespace kiv::desktop
