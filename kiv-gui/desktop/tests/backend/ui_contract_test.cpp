// What the web UI takes from the backend, compared with the backend itself: the contract module
// it imports (command names and argument keys, batch events, format facts), which the build
// writes from the tables, and the built-in presets that its browser tests answer with (the exact
// text of list_presets). Neither side can drift unnoticed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "backend/ui_contract.hpp"
#include "backend_harness.hpp"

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

TEST(UiContract, GeneratedModuleIsTheTablesText) {
  // The build writes the module before this test is built; a stale or hand-edited module, or one
  // the build no longer writes, differs from the tables' text.
  EXPECT_EQ(read_file(KIV_UI_CONTRACT), ui_contract_typescript());
}

TEST_F(BackendTest, UiPresetFixtureIsTheBackendAnswer) {
  std::string fixture = read_file(KIV_UI_PRESETS_FIXTURE);
  while (!fixture.empty() && fixture.back() == '\n') fixture.pop_back();
  EXPECT_EQ(fixture, ok("list_presets", "{}"));
}

}  // namespace
}  // namespace kiv::desktop::test
