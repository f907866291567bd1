// The web UI keeps its own list of the command names; it must name the same commands as the
// backend's table, in the same order, so neither side can gain or lose a command unnoticed.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kiv/desktop/backend.hpp"

namespace kiv::desktop::test {
namespace {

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

TEST(CommandNames, TheUiListMatchesTheBackendTable) {
  std::ifstream in(KIV_UI_COMMAND_NAMES);
  ASSERT_TRUE(in) << "cannot read " << KIV_UI_COMMAND_NAMES;
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(quoted_texts(text.str()), command_names());
  EXPECT_EQ(command_names().size(), 20u);
}

}  // namespace
}  // namespace kiv::desktop::test
