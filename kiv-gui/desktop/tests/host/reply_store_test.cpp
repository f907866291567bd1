// The store of big answers: each is handed out once, under the path it was put at.
#include "host/reply_store.hpp"

#include <gtest/gtest.h>

using namespace kiv::desktop::host;

TEST(ReplyStore, EachAnswerIsHandedOutOnceUnderItsOwnPath) {
  ReplyStore store;
  const std::string first = store.put(store.page(), "[1]");
  const std::string second = store.put(store.page(), "[2]");
  EXPECT_NE(first, second);
  EXPECT_TRUE(ReplyStore::holds_path(first));
  EXPECT_FALSE(ReplyStore::holds_path("/index.html"));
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
  // An answer that comes for the old page after it went is not kept.
  EXPECT_EQ(store.take(store.put(old_page, "[4]")), std::nullopt);
}
