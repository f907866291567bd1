// Reading BatchInput: its own members, NamingMode, ConflictPolicy, the pipeline members at
// the top level, the visiting order and the order of its errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kiv/json.hpp"
#include "kiv/option_readers.hpp"

namespace kiv {
namespace {

// Parses the text and hands the value to the BatchInput reader. If the JSON does not parse, the
// test is marked failed and a default json::Value is read instead, so the call still returns a
// result.
ReadResult<BatchInput> read(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return batch_input_argument(v.ok() ? *v : json::Value());
}

// Returns "ok" on success, which lets one table mix accepted inputs and expected error texts.
std::string error_of(const std::string& text) {
  auto r = read(text);
  return r.ok() ? "ok" : r.error().text;
}

// resize is required, so every input that should succeed includes this member.
const std::string resize = R"("resize":{"mode":{"kind":"width","px":800}})";

// expected sets only the resize mode, so the equality check shows that every other member keeps
// the default of a default-constructed BatchInput; the lines after it spell out those defaults.
TEST(BatchInput, DefaultsOfAMinimalInput) {
  auto r = read(R"({"files":[],)" + resize + "}");
  ASSERT_TRUE(r.ok()) << r.error().text;
  BatchInput expected;
  expected.pipeline.resize.mode = ResizeMode{ResizeKind::width, 800, 0.0f, 0, 0};
  EXPECT_EQ(*r, expected);
  EXPECT_EQ(r->naming.kind, NamingKind::suffix);
  EXPECT_EQ(r->conflict, ConflictPolicy::overwrite);
  EXPECT_FALSE(r->output_dir || r->suffix);
  EXPECT_EQ(r->pipeline.save.quality, std::optional<uint8_t>(85));
  EXPECT_TRUE(r->pipeline.auto_orient);
}

TEST(BatchInput, OwnMembers) {
  // Duplicate files stay in order, empty strings count as present, and naming reads positionally
  // as kind, prefix, start, padding. The rotate at the top level is read into the pipeline, while
  // the nested "pipeline" member and the unknown "extra" are ignored.
  auto r = read(R"({"files":["b.png","a.jpg","b.png"],"output_dir":"","suffix":"",
                    "naming":["numbered","photo",1,3],"conflict":{"skip":null},"rotate":"cw270",
                    "pipeline":{"rotate":"x"},"extra":1,)" +
                resize + "}");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->files, (std::vector<std::string>{"b.png", "a.jpg", "b.png"}));
  EXPECT_EQ(r->output_dir, std::optional<std::string>(""));
  EXPECT_EQ(r->suffix, std::optional<std::string>(""));
  EXPECT_EQ(r->naming, (NamingMode{NamingKind::numbered, "photo", 1, 3}));
  EXPECT_EQ(r->conflict, ConflictPolicy::skip);
  EXPECT_EQ(r->pipeline.rotate, Rotation::cw270);  // never read from a nested "pipeline"

  // null for output_dir and suffix leaves them absent, the same as omitting them.
  auto nulls = read(R"({"files":[],"output_dir":null,"suffix":null,)" + resize + "}");
  ASSERT_TRUE(nulls.ok());
  EXPECT_FALSE(nulls->output_dir || nulls->suffix);

  struct Case {
    std::string naming;
    NamingMode value;
  };
  // Map members may come in any order; suffix ignores a prefix even of the wrong type, and padding
  // accepts the largest u32, 4294967295.
  const Case namings[] = {
      {R"({"kind":"keep-original"})", {NamingKind::keep_original, "", 0, 0}},
      {R"(["suffix"])", {NamingKind::suffix, "", 0, 0}},
      {R"({"kind":"suffix","prefix":5})", {NamingKind::suffix, "", 0, 0}},
      {R"({"padding":4294967295,"start":0,"kind":"numbered","prefix":""})",
       {NamingKind::numbered, "", 0, 4294967295u}},
  };
  for (const Case& c : namings) {
    auto n = read(R"({"files":[],"naming":)" + c.naming + "," + resize + "}");
    ASSERT_TRUE(n.ok()) << c.naming << ": " << n.error().text;
    EXPECT_EQ(n->naming, c.value) << c.naming;
  }
  // Unit variants are read from a bare string or from a one-key map with a null value, using
  // kebab-case names.
  for (auto [text, value] :
       {std::pair{"\"overwrite\"", ConflictPolicy::overwrite},
        std::pair{"\"skip\"", ConflictPolicy::skip},
        std::pair{"{\"append-number\":null}", ConflictPolicy::append_number}}) {
    auto c = read(R"({"files":[],"conflict":)" + std::string(text) + "," + resize + "}");
    ASSERT_TRUE(c.ok()) << text;
    EXPECT_EQ(c->conflict, value);
  }
}

TEST(BatchInput, Errors) {
  // Puts the member under test between valid files and resize, so the only error left is the one
  // the case expects.
  auto with = [](const std::string& members) {
    return R"({"files":[],)" + members + "," + resize + "}";
  };
  const std::string namings = "one of `keep-original`, `suffix`, `numbered`";
  // With both files and conflict wrong, the conflict error wins because "conflict" sorts before
  // "files". A naming array reports how many elements follow the kind, so ["numbered","p",1,2,3]
  // reads as length 4 against 3. Variant names are case-sensitive, naming must be a map or an
  // array, and a conflict map needs exactly one key with a null value.
  const std::pair<std::string, std::string> cases[] = {
      {"[]", "invalid type: sequence, expected struct BatchInput"},
      {"null", "invalid type: null, expected struct BatchInput"},
      {R"({"files":[]})", "missing field `resize`"},
      {R"({"resize":5})", "missing field `files`"},
      {R"({"files":3,"conflict":7})", "invalid type: integer `7`, expected string or map"},
      {R"({"files":"a.png"})", R"(invalid type: string "a.png", expected a sequence)"},
      {R"({"files":["a.png",null]})", "invalid type: null, expected path string"},
      {with(R"("output_dir":5)"), "invalid type: integer `5`, expected path string"},
      {with(R"("suffix":false)"), "invalid type: boolean `false`, expected a string"},
      {with(R"("naming":{"kind":"numbered","prefix":"photo","start":1})"),
       "missing field `padding`"},
      {with(R"("naming":{"kind":"numbered"})"), "missing field `prefix`"},
      {with(R"("naming":{"kind":"numbered","prefix":1,"start":1,"padding":1})"),
       "invalid type: integer `1`, expected a string"},
      {with(R"("naming":{"kind":"numbered","prefix":"","start":-1,"padding":1})"),
       "invalid value: integer `-1`, expected u32"},
      {with(R"("naming":["suffix",1])"), "invalid length 1, expected 0 elements in sequence"},
      {with(R"("naming":["numbered","p",1])"),
       "invalid length 2, expected struct variant NamingMode::Numbered with 3 elements"},
      {with(R"("naming":["numbered","p",1,2,3])"),
       "invalid length 4, expected 3 elements in sequence"},
      {with(R"("naming":[])"), "missing field `kind`"},
      {with(R"("naming":{})"), "missing field `kind`"},
      {with(R"("naming":[1])"), "invalid type: integer `1`, expected variant identifier"},
      {with(R"("naming":{"kind":0})"), "invalid type: integer `0`, expected variant identifier"},
      {with(R"("naming":{"kind":"Suffix"})"), "unknown variant `Suffix`, expected " + namings},
      {with(R"("naming":null)"), "invalid type: null, expected internally tagged enum NamingMode"},
      {with(R"("naming":"suffix")"),
       R"(invalid type: string "suffix", expected internally tagged enum NamingMode)"},
      {with(R"("conflict":{"skip":1})"), "invalid type: integer `1`, expected unit"},
      {with(R"("conflict":{"skip":{}})"), "invalid type: map, expected unit"},
      {with(R"("conflict":{})"), "invalid value: map, expected map with a single key"},
      {with(R"("conflict":null)"), "invalid type: null, expected string or map"},
      {with(R"("conflict":"append_number")"),
       "unknown variant `append_number`, expected one of `overwrite`, `skip`, `append-number`"},
  };
  for (const auto& [input, message] : cases) EXPECT_EQ(error_of(input), message) << input;
}

TEST(BatchInput, ErrorOrder) {
  // Own keys first (in byte order), then the missing files, then the pipeline members in
  // byte order, then the missing resize.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"resize":5,"suffix":5})", "invalid type: integer `5`, expected a string"},
      {R"({"resize":5,"rotate":5})", "missing field `files`"},
      {R"({"files":[],"save":5,"effects":5,"auto_orient":5})",
       "invalid type: integer `5`, expected a boolean"},
      {R"({"files":[],"save":5,"effects":5})",
       "invalid type: integer `5`, expected struct Effects"},
      {R"({"files":[],"save":5,"rotate":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"files":[],"save":5})", "invalid type: integer `5`, expected struct SaveOptions"},
      {R"({"files":[],"rotate":"cw90"})", "missing field `resize`"},
      {R"({"zzz":1,"files":[],"conflict":"skip","suffix":9,)" + resize + "}",
       "invalid type: integer `9`, expected a string"},
  };
  for (const auto& [input, message] : cases) EXPECT_EQ(error_of(input), message) << input;
}

TEST(BatchInput, PipelineMembersReadAsBuffered) {
  struct Case {
    std::string resize;
    std::string message;
  };
  // Resize kinds also accept a variant index: 2 and -0 work, 8 and 2^64 fall outside 0 <= i < 8,
  // while -1 and 2.0 are type errors. A unit filter accepts {} but not [], an unknown map member
  // is ignored, and a four-element array is refused.
  const Case cases[] = {
      {R"({"mode":{"kind":2,"px":100}})", "ok"},
      {R"({"mode":[7,1,2]})", "ok"},
      {R"({"mode":{"kind":-0,"px":100}})", "ok"},
      {R"({"mode":{"kind":8,"px":100}})",
       "invalid value: integer `8`, expected variant index 0 <= i < 8"},
      {R"({"mode":{"kind":18446744073709551616,"px":100}})",
       "invalid value: integer `18446744073709551616`, expected variant index 0 <= i < 8"},
      {R"({"mode":{"kind":-1,"px":100}})",
       "invalid type: integer `-1`, expected variant identifier"},
      {R"({"mode":{"kind":2.0,"px":100}})",
       "invalid type: floating point `2.0`, expected variant identifier"},
      {R"({"mode":["width",1],"filter":{"nearest":{}}})", "ok"},
      {R"({"mode":["width",1],"filter":{"nearest":[]}})", "invalid type: sequence, expected unit"},
      {R"({"mode":["width",1],"filter":"nearest","no_upscale":true,"x":1})", "ok"},
      {R"([["width",1],"nearest",true,1])", "invalid length 4, expected 3 elements in sequence"},
      {R"({"mode":["width",800,1]})", "invalid length 2, expected 1 element in sequence"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_of(R"({"files":[],"resize":)" + c.resize + "}"), c.message) << c.resize;
  }
  // Index 2 reads as longest_edge, with px 100 and the other fields zero.
  auto r = read(R"({"files":[],"resize":{"mode":{"kind":2,"px":100}}})");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->pipeline.resize.mode, (ResizeMode{ResizeKind::longest_edge, 100, 0.0f, 0, 0}));
  // resize is valid here, so the error comes from the watermark colour, which must have exactly
  // three elements.
  auto pos = read(R"({"files":[],"resize":{"mode":[7,1,2]},
      "effects":{"text_watermark":{"text":"","font_size_pct":1,"position":{"center":{}},
                 "opacity":1,"padding":0,"color":[1,2,3,4]}}})");
  ASSERT_FALSE(pos.ok());
  EXPECT_EQ(pos.error().text, "invalid length 4, expected 3 elements in sequence");
  // save and effects in array form must have exactly four elements; five are rejected with the
  // length reported.
  EXPECT_EQ(error_of(R"({"files":[],"resize":{"mode":[7,1,2]},"save":[null,1,2,3,4]})"),
            "invalid length 5, expected 4 elements in sequence");
  EXPECT_EQ(error_of(R"({"files":[],"resize":{"mode":[7,1,2]},"effects":[{},1,null,null,2]})"),
            "invalid length 5, expected 4 elements in sequence");
}

}  // namespace
}  // namespace kiv
