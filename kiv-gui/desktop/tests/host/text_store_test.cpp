// The store of long texts: each is handed out once, under the path it was put at.
#include "host/text_store.hpp"

#include <gtest/gtest.h>

using namespace kiv::desktop::host;

TEST(TextStore, EachTextIsHandedOutOnceUnderItsOwnPath) {
  TextStore store(kReplyPathPrefix);
  const std::string first = store.put(store.page(), "[1]");
  const std::string second = store.put(store.page(), "[2]");
  EXPECT_NE(first, second);
  EXPECT_TRUE(store.holds_path(first));
  EXPECT_FALSE(store.holds_path("/index.html"));
  EXPECT_EQ(store.take(second), "[2]");
  EXPECT_EQ(store.take(second), std::nullopt);
  EXPECT_EQ(store.take(std::string(kReplyPathPrefix) + "999"), std::nullopt);
  EXPECT_EQ(store.take("/index.html"), std::nullopt);

  const uint64_t old_page = store.page();
  store.clear();  // a new page: nothing kept for the old one remains
  EXPECT_EQ(store.take(first), std::nullopt);
  const std::string third = store.put(store.page(), "[3]");
  EXPECT_NE(third, first);  // and no old path names a new answer
  EXPECT_EQ(store.take(third), "[3]");
  // A text that comes for the old page after it went is not kept.
  EXPECT_EQ(store.take(store.put(old_page, "[4]")), std::nullopt);
}

TEST(TextStore, AnswersAndArgumentsKeepApart) {
  TextStore answers(kReplyPathPrefix), arguments(kArgumentPathPrefix);
  const std::string answer = answers.put(answers.page(), "[1]");
  const std::string argument = arguments.put(arguments.page(), "{}");
  EXPECT_TRUE(arguments.holds_path(argument));
  EXPECT_FALSE(arguments.holds_path(answer));
  EXPECT_FALSE(answers.holds_path(argument));
  EXPECT_EQ(answers.take(argument), std::nullopt);
  EXPECT_EQ(arguments.take(argument), "{}");
}
