// What the web UI keeps of the backend's answers, compared with the backend itself: its list of
// command names (same names, same order as the command table), the batch event names it listens
// to, the built-in presets that its browser tests answer with (the exact text of list_presets),
// and its copies of the library's format table: the file picker's extensions and the extension
// each output format writes. Neither side can drift unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend/batch_events.hpp"
#include "backend_harness.hpp"
#include "kiv/desktop/backend.hpp"
#include "kiv/formats.hpp"
#include "kiv/option_readers.hpp"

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

// The text of the file from the first `start` on to the next `end` after it.
std::string block_of(const std::string& text, const std::string& start, const std::string& end) {
  const size_t from = text.find(start);
  EXPECT_NE(from, std::string::npos) << "no " << start;
  if (from == std::string::npos) return {};
  const size_t to = text.find(end, from + start.size());
  EXPECT_NE(to, std::string::npos) << "no " << end << " after " << start;
  return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

TEST(UiContract, PickerExtensionsAreTheListedOnes) {
  std::vector<std::string> listed;
  for (const FormatRow& row : kFormatTable) {
    for (const FormatExtension& e : row.extensions) {
      if (e.listed) listed.emplace_back(e.name);
    }
  }
  const std::string filter = block_of(read_file(KIV_UI_ADD_FILES), "imageFilter", "]");
  std::vector<std::string> texts = quoted_texts(filter.substr(filter.find("extensions")));
  EXPECT_EQ(texts, listed);
}

TEST(UiContract, OutputExtensionsAreTheWrittenOnes) {
  // Each line `name: "ext",` of the UI's record: the format's wire name and its extension.
  const std::string record = block_of(read_file(KIV_UI_OUTPUT_PATH), "formatExtensions", "};");
  size_t entries = 0;
  std::istringstream lines(record.substr(record.find('{') + 1));
  for (std::string line; std::getline(lines, line);) {
    const size_t colon = line.find(':');
    const auto texts = quoted_texts(line);
    if (colon == std::string::npos || texts.size() != 1) continue;
    std::string name = line.substr(0, colon);
    name.erase(0, name.find_first_not_of(' '));
    ++entries;
    SCOPED_TRACE(name);
    auto args = json::parse(R"({"resize":{"mode":{"kind":"width","px":1}},"save":{"format":")" +
                            name + "\"}}");
    ASSERT_TRUE(args.ok());
    auto pipeline = pipeline_argument(*args);
    ASSERT_TRUE(pipeline.ok()) << "not an output format of the library";
    const FormatRow* row = format_row(*pipeline->save.format);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(texts[0], row->written);
  }
  EXPECT_EQ(entries, kFormatTable.size());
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
}

TEST_F(BackendTest, UiPresetFixtureIsTheBackendAnswer) {
  std::string fixture = read_file(KIV_UI_PRESETS_FIXTURE);
  while (!fixture.empty() && fixture.back() == '\n') fixture.pop_back();
  EXPECT_EQ(fixture, ok("list_presets", "{}"));
}

}  // namespace
}  // namespace kiv::desktop::test
