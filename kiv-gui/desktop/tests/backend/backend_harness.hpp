// Drives the backend through invoke_handler with a temporary HOME, a fake file manager and a
// recording event sink.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "desktop_fixtures.hpp"
#include "fixtures.hpp"
#include "kiv/desktop/backend.hpp"
#include "kiv/desktop/calls.hpp"
#include "kiv/desktop/platform.hpp"
#include "kiv/encode.hpp"
#include "kiv/json.hpp"

namespace kiv::desktop::test {

struct Event {
  std::string name;
  std::string payload;
};

// A call's answer: the JSON answer, or the error text.
using Reply = CallAnswer;

class BackendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home = kiv::test::use_private_home(tmp.path());
    Platform platform = make_system_platform();
    platform.revealer = revealer;
    backend = make_backend(platform, [this](const std::string& e, const std::string& p) {
      if (on_event) on_event(Event{e, p});
      std::lock_guard lock(mutex);
      events.push_back({e, p});
    });
  }

  // Calls a command and waits for its one answer; nothing when the name is not handled.
  std::optional<Reply> call(const std::string& name, const std::string& args_json) {
    auto args = json::parse(args_json);
    EXPECT_TRUE(args.ok()) << args_json;
    PendingCalls calls;
    if (!calls.issue(*backend, name, *args)) return std::nullopt;
    return answer_of(calls);
  }
  // The same with the arguments handed over as text, as the window hands them.
  std::optional<Reply> call_with_text(const std::string& name, std::string args_json) {
    PendingCalls calls;
    if (!calls.issue_with_text(*backend, name, std::move(args_json))) return std::nullopt;
    return answer_of(calls);
  }

  // The one answer of an issued call, once every batch has ended.
  std::optional<Reply> answer_of(PendingCalls& calls) {
    Reply reply = calls.wait().front();
    backend->wait_for_batches();
    EXPECT_EQ(calls.answers_received(), 1u);
    return reply;
  }

  std::string ok(const std::string& name, const std::string& args_json) {
    auto r = call(name, args_json);
    EXPECT_TRUE(r && r->ok) << name << ": " << (r ? r->text : "not handled");
    return r ? r->text : "";
  }
  std::string err(const std::string& name, const std::string& args_json) {
    auto r = call(name, args_json);
    EXPECT_TRUE(r && !r->ok) << name << ": " << (r ? r->text : "not handled");
    return r ? r->text : "";
  }

  kiv::test::TempDir tmp;
  std::string home;
  std::shared_ptr<kiv::test::RecordingRevealer> revealer =
      std::make_shared<kiv::test::RecordingRevealer>();
  std::unique_ptr<Backend> backend;
  std::mutex mutex;
  std::vector<Event> events;
  // Called with each event as the backend sends it, on the sending thread, before it is
  // recorded: a test plays another program at that moment of a batch.
  std::function<void(const Event&)> on_event;
};

inline std::string q(const std::string& text) { return json::quote(text); }

// A small PNG of the given size on disk, its folders created.
inline void write_png(const std::string& path, uint32_t w, uint32_t h) {
  auto png = encode_png(kiv::test::gradient(w, h, PixelLayout::rgb8), PngCompression::fast);
  ASSERT_TRUE(png.ok());
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  kiv::test::write_bytes(path, std::string(png->begin(), png->end()));
}

}  // namespace kiv::desktop::test
