// The value tree and the text parser: order, repeated keys, number tokens, limits, errors.
#include <gtest/gtest.h>

#include <string>

#include "kiv/json.hpp"

namespace kiv::json {
namespace {

// Parses text and records a test failure carrying the parser's message. On failure an empty Value
// is returned, so the calling test goes on to its own assertions instead of reading a missing
// result.
Value parsed(const std::string& text) {
  auto r = parse(text);
  EXPECT_TRUE(r.ok()) << text << ": " << (r.ok() ? "" : r.error().message);
  return r.ok() ? std::move(r).value() : Value();
}

TEST(Parse, ObjectsKeepTextOrderAndRepeatedKeys) {
  // Three members survive because repeated keys are not merged, and members() keeps them in the
  // order they appear in the text.
  Value v = parsed(R"({"b":1,"a":2,"b":3})");
  ASSERT_EQ(v.type(), Type::object);
  ASSERT_EQ(v.members().size(), 3u);
  EXPECT_EQ(v.members()[0].first, "b");
  EXPECT_EQ(v.members()[1].first, "a");
  EXPECT_EQ(v.members()[2].first, "b");
  ASSERT_NE(v.find("b"), nullptr);
  EXPECT_EQ(v.find("b")->token(), "3");  // the last occurrence
  // find gives nullptr both for an absent key and when the value is not an object, as the array
  // case on the next line shows.
  EXPECT_EQ(v.find("c"), nullptr);
  EXPECT_EQ(parsed("[1]").find("a"), nullptr);
}

TEST(Parse, NumbersKeepTheirTokens) {
  struct Case {
    const char* text;
    bool integer;
  };
  // Each token is wrapped in an array so that it is parsed as an element. integer is true only
  // when the token has no fraction or exponent, whatever its sign or size, so "-0" counts and
  // "8e2" does not. "1e-400" underflows but is still accepted, unlike the overflowing "1e400" in
  // the Errors test.
  const Case cases[] = {
      {"800", true},
      {"800.0", false},
      {"8e2", false},
      {"8E+2", false},
      {"-1", true},
      {"-0", true},
      {"4294967296", true},
      {"18446744073709551616", true},  // beyond 64 bits, still an integer token
      {"123456789012345678901234567890", true},
      {"1e-400", false},
  };
  for (const Case& c : cases) {
    Value v = parsed(std::string("[") + c.text + "]");
    ASSERT_EQ(v.items().size(), 1u);
    const Value& n = v.items()[0];
    EXPECT_EQ(n.type(), Type::number) << c.text;
    // The token is kept byte for byte, so "8E+2" is not rewritten into another form.
    EXPECT_EQ(n.token(), c.text);
    EXPECT_EQ(n.is_integer_token(), c.integer) << c.text;
  }
}

TEST(Parse, ScalarsStringsAndNesting) {
  Value v =
      parsed(" { \"s\" : \"a\\\"\\u00e9\\n\" , \"t\":true,\"f\":false,\"n\":null,\"a\":[[],{}] } ");
  EXPECT_EQ(v.find("s")->as_string(), "a\"\xc3\xa9\n");
  EXPECT_TRUE(v.find("t")->is_bool());
  EXPECT_TRUE(v.find("t")->as_bool());
  EXPECT_FALSE(v.find("f")->as_bool());
  EXPECT_TRUE(v.find("n")->is_null());
  const Value& a = *v.find("a");
  ASSERT_EQ(a.items().size(), 2u);
  EXPECT_TRUE(a.items()[0].is_array());
  EXPECT_TRUE(a.items()[1].is_object());
  EXPECT_TRUE(a.items()[1].members().empty());
}

TEST(Parse, EndOffsetsPointPastEachValue) {
  std::string text = "{\"a\": 12, \"b\": [true, \"x\"]}";
  Value v = parsed(text);
  // end_offset is the byte index just past a value's last character, so for the root it equals the
  // text length. For "a" it stops right after "12", before the comma.
  EXPECT_EQ(v.end_offset(), text.size());
  EXPECT_EQ(text.substr(0, v.find("a")->end_offset()), "{\"a\": 12");
  const Value& b = *v.find("b");
  EXPECT_EQ(text.substr(0, b.end_offset()), "{\"a\": 12, \"b\": [true, \"x\"]");
  EXPECT_EQ(text.substr(0, b.items()[0].end_offset()), "{\"a\": 12, \"b\": [true");
  EXPECT_EQ(text.substr(0, b.items()[1].end_offset()), "{\"a\": 12, \"b\": [true, \"x\"");
}

TEST(Parse, NestingLimit) {
  // max_depth nested arrays is the deepest input that is accepted.
  std::string ok = std::string(max_depth, '[') + std::string(max_depth, ']');
  EXPECT_TRUE(parse(ok).ok());
  std::string deep = std::string(max_depth + 1, '[') + std::string(max_depth + 1, ']');
  auto r = parse(deep);
  ASSERT_FALSE(r.ok());
  // Columns count the bytes read on the current line, so the error falls on byte 129: the first
  // '[' that goes past the limit.
  EXPECT_EQ(r.error().message, "recursion limit exceeded at line 1 column 129");
  // Hostile depth far beyond the limit fails the same way, without exhausting the stack.
  std::string hostile(1'000'000, '[');
  EXPECT_FALSE(parse(hostile).ok());
  std::string objects;
  // Nested objects count toward the same depth limit as arrays, so 200 levels of them fail.
  for (int i = 0; i < 200; ++i) objects += "{\"a\":";
  EXPECT_FALSE(parse(objects + "1" + std::string(200, '}')).ok());
}

TEST(Parse, Errors) {
  struct Case {
    std::string text;
    std::string message;
    size_t line;
    size_t column;
  };
  const Case cases[] = {
      {"\xef\xbb\xbf{}", "byte-order mark before the value at line 1 column 0", 1, 0},
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or a "
       "literal at line 1 column 0",
       1, 0},
      {"{}\n{}",
       "syntax error while parsing value - unexpected '{'; expected end of input at "
       "line 2 column 1",
       2, 1},
      {"{\n  \"a\": tru\n}",
       "syntax error while parsing value - invalid literal; last read: "
       "'\"a\": tru<U+000A>' at line 3 column 0",
       3, 0},
      {"[1e400]", "number overflow parsing '1e400' at line 1 column 6", 1, 6},
  };
  for (const Case& c : cases) {
    auto r = parse(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(r.error().line, c.line);
    EXPECT_EQ(r.error().column, c.column);
  }
}

TEST(Parse, RefusesInvalidUtf8AndLoneSurrogates) {
  // Malformed byte sequences and a lone surrogate escape are refused. The lines after these show
  // that trailing commas, leading zeros, single quotes and comments are refused too.
  EXPECT_FALSE(parse("[\"\xff\"]").ok());
  EXPECT_FALSE(parse("[\"\xc3\"]").ok());
  EXPECT_FALSE(parse(R"(["\ud800"])").ok());
  EXPECT_FALSE(parse("[1,]").ok());
  EXPECT_FALSE(parse("[01]").ok());
  EXPECT_FALSE(parse("{'a':1}").ok());
  EXPECT_FALSE(parse("[1] // comment").ok());
  // A surrogate pair escape is combined into one code point and stored as four UTF-8 bytes.
  EXPECT_EQ(parsed(R"(["\ud83d\ude00"])").items()[0].as_string(), "\xf0\x9f\x98\x80");
}

}  // namespace
}  // namespace kiv::json
