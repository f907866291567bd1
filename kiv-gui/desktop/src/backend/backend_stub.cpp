// Temporary backend answering ping_core only, until the command table lands.
#include "kiv/desktop/backend.hpp"

namespace kiv::desktop {
namespace {
class StubBackend final : public Backend {
 public:
  explicit StubBackend(EventSink events) : events_(std::move(events)) {}
  bool invoke_handler(const std::string& command, const json::Value&, Responder r) override {
    if (command != "ping_core") return false;
    r.resolve(R"({"version":"1.1.0","greeting":"kiv-core is alive ✓"})");
    return true;
  }
 private:
  EventSink events_;
};
}  // namespace

std::unique_ptr<Backend> make_backend(EventSink events) {
  return std::make_unique<StubBackend>(std::move(events));
}
}  // namespace kiv::desktop
