// Script texts: no text handed to the page can leave its string literal.
#include "host/scripts.hpp"

#include <gtest/gtest.h>

using namespace kiv::desktop::host;

TEST(Scripts, StringLiteralsEscapeEverythingThatCouldEndThem) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line\nbreak\r\ttab", "\"line\\nbreak\\r\\ttab\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x1f\x7f", "\"\\u001F\\u007F\""},
      {"</script>", "\"\\u003C/script>\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"한글 ✓", "\"한글 ✓\""},
      {"\xff\xfe", "\"\\uFFFD\\uFFFD\""},
      {"\xC0\xAF", "\"\\uFFFD\\uFFFD\""},             // overlong "/"
      {"\xED\xA0\x80", "\"\\uFFFD\\uFFFD\\uFFFD\""},  // a lone surrogate
      {"\xE2\x80", "\"\\uFFFD\""},                    // cut short: one for the two bytes
      {"\xF0\x9F\x98!", "\"\\uFFFD!\""},              // three of four bytes, then ASCII
  };
  for (const auto& [text, literal] : cases) EXPECT_EQ(js_string_literal(text), literal) << literal;
}

// The payload goes into the page only as a string literal handed to JSON.parse. So text such as
// "1});alert(1);({" stays inside the literal and can only fail to parse, never run.
TEST(Scripts, EventPayloadIsParsedInThePageNotRunAsScript) {
  EXPECT_EQ(event_dispatch_script("batch:done", R"({"processed":1})"),
            "window.dispatchEvent(new CustomEvent(\"kiv:event\",{detail:{event:\"batch:done\","
            "payload:JSON.parse(\"{\\\"processed\\\":1}\")}}));");
  EXPECT_EQ(event_dispatch_script("x", "1});alert(1);({"),
            "window.dispatchEvent(new CustomEvent(\"kiv:event\",{detail:{event:\"x\","
            "payload:JSON.parse(\"1});alert(1);({\")}}));");
}

// Each event gets its own try/catch and the pieces are joined with no separator, so "not json"
// throws only inside its own block.
TEST(Scripts, EventsInOneScriptStayApartAndInOrder) {
  const std::vector<PendingEvent> events = {{"batch:item-done", R"({"index":0})"},
                                            {"x", "not json"},
                                            {"batch:item-done", R"({"index":1})"}};
  // Each event in its own try, so one the page cannot take never stops those after it.
  EXPECT_EQ(events_dispatch_script(events),
            R"js(try{window.dispatchEvent(new CustomEvent("kiv:event",{detail:{event:)js"
            R"js("batch:item-done",payload:JSON.parse("{\"index\":0}")}}));})js"
            R"js(catch(e){console.error(e);})js"
            R"js(try{window.dispatchEvent(new CustomEvent("kiv:event",{detail:{event:)js"
            R"js("x",payload:JSON.parse("not json")}}));})js"
            R"js(catch(e){console.error(e);})js"
            R"js(try{window.dispatchEvent(new CustomEvent("kiv:event",{detail:{event:)js"
            R"js("batch:item-done",payload:JSON.parse("{\"index\":1}")}}));})js"
            R"js(catch(e){console.error(e);})js");
  // An empty list gives an empty script.
  EXPECT_EQ(events_dispatch_script({}), "");
}
