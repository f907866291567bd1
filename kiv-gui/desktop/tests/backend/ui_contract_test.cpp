// What the web UI keeps of the backend's answers, compared with the backend itself: its list of
// command names (same names, same order as the command table), the batch event names it listens
// to and the built-in presets that its browser tests answer with (the exact text of
// list_presets). Neither side can drift unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend/batch_events.hpp"
#include "backend_harness.hpp"
#include "kiv/desktop/backend.hpp"

namespace kiv::desktop::test {
using namespace kiv::desktop::backend;
namespace {

std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  EXPECT_TRUE(in) << "cannot read " << path;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every double-quoted text of the file, in order.
std::vector<std::string> quoted_texts(const std::string& text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while ((pos = text.find('"', pos)) != std::string::npos) {
    const size_t end = text.find('"', pos + 1);
    if (end == std::string::npos) break;
    out.push_back(text.substr(pos + 1, end - pos - 1));
    pos = end + 1;
  }
  return out;
}

TEST(UiContract, CommandNamesMatchTheBackendTable) {
  EXPECT_EQ(quoted_texts(read_file(KIV_UI_COMMAND_NAMES)), command_names());
  EXPECT_EQ(command_names().size(), 20u);
}

TEST(UiContract, BatchEventNamesMatchTheRunner) {
  // The UI subscribes to each event once; the order of its subscriptions means nothing.
  std::vector<std::string> ui;
  for (auto& text : quoted_texts(read_file(KIV_UI_BATCH_EVENTS))) {
    if (text.starts_with("batch:")) ui.push_back(std::move(text));
  }
  std::vector<std::string> runner(batch_event_names().begin(), batch_event_names().end());
  std::sort(ui.begin(), ui.end());
  std::sort(runner.begin(), runner.end());
  EXPECT_EQ(ui, runner);
  EXPECT_EQ(runner.size(), 4u);
}

TEST_F(BackendTest, UiPresetFixtureIsTheBackendAnswer) {
  std::string fixture = read_file(KIV_UI_PRESETS_FIXTURE);
  while (!fixture.empty() && fixture.back() == '\n') fixture.pop_back();
  EXPECT_EQ(fixture, ok("list_presets", "{}"));
}

}  // namespace
}  // namespace kiv::desktop::test
