// The one definition of valid UTF-8 and the replacement rule for the bytes that are not.
#include "kiv/utf8.hpp"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(Utf8, SequenceLengthAndMaximalSubpart) {
  struct Case {
    std::string bytes;
    size_t valid;    // utf8_sequence_length at 0
    size_t subpart;  // utf8_maximal_subpart at 0, read only when valid is 0
  };
  const Case cases[] = {
      {"a", 1, 0},
      {"\xC3\xA9", 2, 0},
      {"\xEA\xB0\x80", 3, 0},      // U+AC00
      {"\xF0\x9F\x98\x80", 4, 0},  // U+1F600
      {"\xF4\x8F\xBF\xBF", 4, 0},  // U+10FFFF, the last code point
      {"\x80", 0, 1},              // a lone continuation byte
      {"\xC0\xAF", 0, 1},          // overlong "/": C0 begins nothing
      {"\xE0\x80\x80", 0, 1},      // overlong: E0 needs A0..BF next
      {"\xE0\xA0", 0, 2},          // cut short after a byte that could go on
      {"\xED\xA0\x80", 0, 1},      // a surrogate: ED needs 80..9F next
      {"\xF4\x90\x80\x80", 0, 1},  // past U+10FFFF
      {"\xF0\x9F\x98", 0, 3},      // three of four bytes
      {"\xF0\x9F\x98"
       "a",
       0, 3},                      // three of four bytes, then ASCII
      {"\xF5\x80\x80\x80", 0, 1},  // F5 begins nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8_sequence_length(c.bytes, 0), c.valid) << testing::PrintToString(c.bytes);
    EXPECT_EQ(is_valid_utf8(c.bytes), c.valid == c.bytes.size()) << testing::PrintToString(c.bytes);
    if (c.valid == 0) {
      EXPECT_EQ(utf8_maximal_subpart(c.bytes, 0), c.subpart) << testing::PrintToString(c.bytes);
    }
  }
}

TEST(Utf8, LossyTextHasOneReplacementPerMaximalSubpart) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain 한글", "plain 한글"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xE2\x80", fffd},                    // cut short: one for the two bytes
      {"\xF0\x9F\x98 x", fffd + " x"},       // three of four bytes
      {"\xC0\xAF", fffd + fffd},             // overlong: C0 begins nothing
      {"\xED\xA0\x80", fffd + fffd + fffd},  // a surrogate
      {"\x80\x80", fffd + fffd},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(lossy_utf8(bytes), text) << testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace kiv
