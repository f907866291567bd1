// The built-in presets, the compact and pretty forms of a Preset, and reading a Preset from
// a command argument and from the text of a preset file.
#include "kiv/presets.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kiv/json.hpp"
#include "kiv/option_readers.hpp"

namespace kiv {
namespace {

// Parses the text as JSON and hands the value to preset_argument, the reader for a Preset given as
// a command argument. Text that does not parse records a test failure and is read as a default
// json::Value instead, so every caller still gets a ReadResult to check.
ReadResult<Preset> from_argument(const std::string& text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.ok()) << text;
  return preset_argument(v.ok() ? *v : json::Value());
}

// Checks three things: the built-ins by name in their order, the settings all nine share, and
// every member of the email preset at index 7.
TEST(BuiltinPresets, NineInFixedOrder) {
  std::vector<Preset> presets = builtin_presets();
  std::vector<std::string> names;
  for (const Preset& p : presets) names.push_back(p.name);
  EXPECT_EQ(names, (std::vector<std::string>{"insta-square", "youtube", "facebook", "kakaotalk",
                                             "naver", "web-max", "4k", "email", "thumb"}));
  for (const Preset& p : presets) {
    EXPECT_EQ(p.resize.filter, ResizeFilter::lanczos3);
    EXPECT_TRUE(p.resize.no_upscale);
    EXPECT_EQ(p.effects.color, ColorAdjust{});
    // No built-in carries either kind of watermark.
    EXPECT_FALSE(p.effects.text_watermark || p.effects.image_watermark);
  }
  const Preset& email = presets[7];
  EXPECT_EQ(email.description, std::optional<std::string>("이메일 첨부 가로 1200 (1MB ↓)"));
  // The width form keeps its pixel count, 1200, in the second member; the factor and the last two
  // members stay zero.
  EXPECT_EQ(email.resize.mode, (ResizeMode{ResizeKind::width, 1200, 0.0f, 0, 0}));
  // In order: format, quality, png_compression and target_size_kb, here JPEG at quality 82 with no
  // PNG level and a 1000 KB target.
  EXPECT_EQ(email.save, (SaveOptions{OutputFormat::jpeg, 82, std::nullopt, 1000}));
  // A second call must give an equal list, so the built-ins do not depend on earlier calls.
  EXPECT_EQ(builtin_presets(), presets);
}

// list_presets_answer is the compact JSON array of every built-in. Only its first element, its
// last element and one member in the middle are compared, not the whole text.
TEST(PresetWriting, ListPresetsAnswer) {
  const std::string answer = list_presets_answer();
  EXPECT_EQ(answer.substr(0, 2), "[{");
  // The first element in full, through the comma before the next one. Every member is written even
  // when unset, as null, and the fill mode writes both sides.
  const std::string first =
      R"([{"name":"insta-square","description":"Instagram square 1080x1080",)"
      R"("resize":{"mode":{"kind":"fill","width":1080,"height":1080},"filter":"lanczos3",)"
      R"("no_upscale":true},"effects":{"color":{"brightness":0,"contrast":0,"saturation":0,)"
      R"("sharpen":0},"round_radius":null,"text_watermark":null,"image_watermark":null},)"
      R"("save":{"format":"jpeg","quality":90,"png_compression":null,"target_size_kb":null}},)";
  EXPECT_EQ(answer.substr(0, first.size()), first);
  // The last element ends the array. A PNG preset writes quality as null and png_compression as 6,
  // and this one has a round_radius of 16.
  const std::string last =
      R"({"name":"thumb","description":"Thumbnail 400x400 with rounded corners",)"
      R"("resize":{"mode":{"kind":"fill","width":400,"height":400},"filter":"lanczos3",)"
      R"("no_upscale":true},"effects":{"color":{"brightness":0,"contrast":0,"saturation":0,)"
      R"("sharpen":0},"round_radius":16,"text_watermark":null,"image_watermark":null},)"
      R"("save":{"format":"png","quality":null,"png_compression":6,"target_size_kb":null}}])";
  ASSERT_GE(answer.size(), last.size());
  EXPECT_EQ(answer.substr(answer.size() - last.size()), last);
  // The longest-edge mode writes only its px member after the kind. The raw-string delimiter x
  // lets the first piece end in a quote and parenthesis.
  const std::string four_k =
      R"x({"name":"4k","description":"4K 제한 (긴 변 3840px)","resize":{"mode":)x"
      R"({"kind":"longest-edge","px":3840})";
  EXPECT_NE(answer.find(four_k), std::string::npos);
  // An empty list still writes a valid array rather than nothing.
  EXPECT_EQ(presets_to_compact_json({}), "[]");
}

// The pretty form indents by two spaces, puts ": " after each key and has no newline after the
// closing brace.
TEST(PresetWriting, PrettyFormOfABuiltin) {
  EXPECT_EQ(preset_to_pretty_json(builtin_presets()[4]),
            "{\n"
            "  \"name\": \"naver\",\n"
            "  \"description\": \"네이버 블로그 가로 900px (500KB ↓)\",\n"
            "  \"resize\": {\n"
            "    \"mode\": {\n"
            "      \"kind\": \"width\",\n"
            "      \"px\": 900\n"
            "    },\n"
            "    \"filter\": \"lanczos3\",\n"
            "    \"no_upscale\": true\n"
            "  },\n"
            "  \"effects\": {\n"
            "    \"color\": {\n"
            "      \"brightness\": 0,\n"
            "      \"contrast\": 0,\n"
            "      \"saturation\": 0,\n"
            "      \"sharpen\": 0\n"
            "    },\n"
            "    \"round_radius\": null,\n"
            "    \"text_watermark\": null,\n"
            "    \"image_watermark\": null\n"
            "  },\n"
            "  \"save\": {\n"
            "    \"format\": \"jpeg\",\n"
            "    \"quality\": 85,\n"
            "    \"png_compression\": null,\n"
            "    \"target_size_kb\": 500\n"
            "  }\n"
            "}");
}

// Sets every optional member, with values that exercise escapes and number text. The name holds a
// newline, a quote and non-ASCII text, and the path holds backslashes. The scale 1e-7 must be
// written with an exponent, and the target size is the largest uint32_t. The description is left
// absent while round_radius is 0, so null and zero must stay distinct.
Preset full_preset() {
  Preset p;
  p.name = "line\nquote\" 한글";
  p.description = std::nullopt;
  p.resize.mode = ResizeMode{ResizeKind::scale, 0, 2.0f, 0, 0};
  p.resize.filter = ResizeFilter::catmull_rom;
  p.resize.no_upscale = false;
  p.effects.color = ColorAdjust{-5, 10, 0, 3};
  p.effects.round_radius = 0;
  // Members in the order the JSON writes them: text, font_size_pct, position, opacity, padding,
  // color, shadow and tile.
  p.effects.text_watermark = TextWatermark{
      "© kiv", 4.5f, WatermarkPosition::top_center, 0.35f, 12, {10, 20, 30}, false, true};
  p.effects.image_watermark =
      ImageWatermark{"C:\\logos\\a.png", 1e-7f, WatermarkPosition::center_left, 1.0f, 0};
  // No format and no quality, so the reader must not fill in defaults that a round trip would then
  // fail to match.
  p.save = SaveOptions{std::nullopt, std::nullopt, 9, 4294967295u};
  return p;
}

// 2.0 and 1.0 keep their ".0" so they stay floats. The newline, quote and backslashes are escaped,
// while the non-ASCII text passes through unchanged.
TEST(PresetWriting, PrettyFormOfEveryMember) {
  EXPECT_EQ(preset_to_pretty_json(full_preset()),
            "{\n"
            "  \"name\": \"line\\nquote\\\" 한글\",\n"
            "  \"description\": null,\n"
            "  \"resize\": {\n"
            "    \"mode\": {\n"
            "      \"kind\": \"scale\",\n"
            "      \"factor\": 2.0\n"
            "    },\n"
            "    \"filter\": \"catmull-rom\",\n"
            "    \"no_upscale\": false\n"
            "  },\n"
            "  \"effects\": {\n"
            "    \"color\": {\n"
            "      \"brightness\": -5,\n"
            "      \"contrast\": 10,\n"
            "      \"saturation\": 0,\n"
            "      \"sharpen\": 3\n"
            "    },\n"
            "    \"round_radius\": 0,\n"
            "    \"text_watermark\": {\n"
            "      \"text\": \"© kiv\",\n"
            "      \"font_size_pct\": 4.5,\n"
            "      \"position\": \"top-center\",\n"
            "      \"opacity\": 0.35,\n"
            "      \"padding\": 12,\n"
            "      \"color\": [\n"
            "        10,\n"
            "        20,\n"
            "        30\n"
            "      ],\n"
            "      \"shadow\": false,\n"
            "      \"tile\": true\n"
            "    },\n"
            "    \"image_watermark\": {\n"
            "      \"path\": \"C:\\\\logos\\\\a.png\",\n"
            "      \"scale_pct\": 1e-7,\n"
            "      \"position\": \"center-left\",\n"
            "      \"opacity\": 1.0,\n"
            "      \"padding\": 0\n"
            "    }\n"
            "  },\n"
            "  \"save\": {\n"
            "    \"format\": null,\n"
            "    \"quality\": null,\n"
            "    \"png_compression\": 9,\n"
            "    \"target_size_kb\": 4294967295\n"
            "  }\n"
            "}");
}

// Each preset must read back equal by both routes: the pretty text through the file reader, and
// the compact list's element through the argument reader. The check covers the built-ins and
// full_preset.
TEST(PresetWriting, EveryFormReadsBack) {
  std::vector<Preset> presets = builtin_presets();
  presets.push_back(full_preset());
  for (const Preset& p : presets) {
    auto from_file = preset_from_text(preset_to_pretty_json(p));
    ASSERT_TRUE(from_file.ok()) << p.name << ": " << from_file.error().text;
    EXPECT_EQ(*from_file, p);
    // presets_to_compact_json always writes an array, so the preset is its element 0.
    auto list = json::parse(presets_to_compact_json({p}));
    ASSERT_TRUE(list.ok());
    auto from_argument = preset_argument(list->items()[0]);
    ASSERT_TRUE(from_argument.ok()) << from_argument.error().text;
    EXPECT_EQ(*from_argument, p);
  }
}

TEST(PresetWriting, NonFiniteF32IsNullAndNoLongerReads) {
  auto p = from_argument(R"({"name":"big","resize":{"mode":{"kind":"scale","factor":1e39}}})");
  ASSERT_TRUE(p.ok());
  EXPECT_TRUE(std::isinf(p->resize.mode.factor));
  std::string text = preset_to_pretty_json(*p);
  EXPECT_NE(text.find("\"factor\": null\n"), std::string::npos);
  auto back = preset_from_text(text);
  ASSERT_FALSE(back.ok());
  EXPECT_EQ(back.error().text, "invalid type: null, expected f32 at line 7 column 20");
}

// Only name and resize.mode are required, and the mode may be an array. The rest default: no
// description, default effects, and default_save_options, which writes format as null and quality
// as 85.
TEST(PresetReading, DefaultsAndForms) {
  auto minimal = from_argument(R"({"name":"a","resize":{"mode":["width",5]}})");
  ASSERT_TRUE(minimal.ok());
  EXPECT_FALSE(minimal->description);
  EXPECT_EQ(minimal->effects, Effects{});
  EXPECT_EQ(minimal->save, default_save_options());
  EXPECT_EQ(presets_to_compact_json({*minimal}),
            R"([{"name":"a","description":null,"resize":{"mode":{"kind":"width","px":5},)"
            R"("filter":"lanczos3","no_upscale":true},"effects":{"color":{"brightness":0,)"
            R"("contrast":0,"saturation":0,"sharpen":0},"round_radius":null,)"
            R"("text_watermark":null,"image_watermark":null},"save":{"format":null,)"
            R"("quality":85,"png_compression":null,"target_size_kb":null}}])");
  // The array form of a Preset lists members by position, starting with name, description and
  // resize. Here resize is itself an array whose first item is the mode array, and the result
  // equals the object form.
  auto array = from_argument(R"(["a",null,[["width",5]]])");
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(*array, *minimal);

  // Omitted members get defaults, but an explicit null is refused for effects and save, unlike for
  // description. Array forms outside the accepted lengths fail, and more than five elements gives
  // a different message.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"resize":{"mode":["width",5]}})", "missing field `name`"},
      {R"({"name":"a"})", "missing field `resize`"},
      {R"({"name":"a","description":5,"resize":{"mode":["width",5]}})",
       "invalid type: integer `5`, expected a string"},
      {R"({"name":"a","resize":{"mode":["width",5]},"effects":null})",
       "invalid type: null, expected struct Effects"},
      {R"({"name":"a","resize":{"mode":["width",5]},"save":null})",
       "invalid type: null, expected struct SaveOptions"},
      {"[]", "invalid length 0, expected struct Preset with 5 elements"},
      {R"(["a"])", "invalid length 2, expected struct Preset with 5 elements"},
      {R"(["a","d"])", "invalid length 2, expected struct Preset with 5 elements"},
      {R"(["a",null,[["width",5]],{},{},1])", "invalid length 6, expected fewer elements in array"},
      {R"("a")", R"(invalid type: string "a", expected struct Preset)"},
  };
  // Argument readers report no line or column, so each message must match exactly.
  for (const auto& [input, message] : cases) {
    auto r = from_argument(input);
    ASSERT_FALSE(r.ok()) << input;
    EXPECT_EQ(r.error().text, message) << input;
  }
}

// One value read by the three sources: the "resize" of a parsed pipeline argument, the
// "resize" of a batch input, and the "resize" of a preset file.
struct Sources {
  // The message from pipeline_argument. The next field holds batch_input_argument's, and the last
  // holds preset_from_text's.
  std::string argument;
  std::string batch;
  std::string text;
};

// Gives "ok" on success, so a success and a failure can be compared in one string field. It works
// for any result type with ok() and error().text.
std::string message(const auto& result) { return result.ok() ? "ok" : result.error().text; }

// Wraps the same resize text three ways: in a pipeline object, in a batch object with an empty
// files list, and after the 21-character prefix of a preset file. File columns count from that
// prefix.
Sources read_resize_by_each_source(const std::string& resize) {
  auto pipeline = json::parse(R"({"resize":)" + resize + "}");
  auto batch = json::parse(R"({"files":[],"resize":)" + resize + "}");
  EXPECT_TRUE(pipeline.ok() && batch.ok()) << resize;
  return {message(pipeline_argument(*pipeline)), message(batch_input_argument(*batch)),
          message(preset_from_text(R"({"name":"p","resize":)" + resize + "}"))};
}

// The parsed sources keep only the last value of a repeated key, so a repeat either passes or
// fails on that last value. For the second case, column 72 is the 21-character prefix plus 51
// characters through the closing quote of the second "x". A duplicate is thus placed at the end of
// its repeated value.
TEST(Sources, SideBySide) {
  struct Case {
    std::string resize;
    Sources expected;
  };
  const Case cases[] = {
      // A repeated key: the last value in parsed values, refused in a file.
      {R"({"mode":{"kind":"width","px":800,"px":900}})",
       {"ok", "ok", "duplicate field `px` at line 1 column 62"}},
      {R"({"mode":["width",1],"filter":"nearest","filter":"x"})",
       {"unknown variant `x`, expected one of `nearest`, `bilinear`, `hamming`, `catmull-rom`, "
        "`mitchell`, `lanczos3`",
        "unknown variant `x`, expected one of `nearest`, `bilinear`, `hamming`, `catmull-rom`, "
        "`mitchell`, `lanczos3`",
        "duplicate field `filter` at line 1 column 72"}},
      {R"({"mode":{"kind":"width","kind":"height","px":1}})",
       {"ok", "ok", "duplicate field `kind` at line 1 column 60"}},
      // Visiting order: ascending bytes for parsed values, text order in a file.
      {R"({"no_upscale":1,"filter":1,"mode":["width",1]})",
       {"invalid type: integer `1`, expected string or map",
        "invalid type: integer `1`, expected string or map",
        "invalid type: integer `1`, expected a boolean at line 1 column 36"}},
      // A record's array that is too long.
      {R"([["width",1],"nearest",true,1])",
       {"invalid length 4, expected fewer elements in array",
        "invalid length 4, expected 3 elements in sequence",
        "trailing characters at line 1 column 51"}},
      // The tag given as a position.
      {R"({"mode":{"kind":2,"px":100}})",
       {"invalid type: integer `2`, expected variant identifier", "ok",
        "invalid type: integer `2`, expected variant identifier at line 1 column 38"}},
      // A one-key object whose value is an empty object.
      {R"({"mode":["width",1],"filter":{"nearest":{}}})",
       {"invalid type: map, expected unit", "ok",
        "invalid type: map, expected unit at line 1 column 63"}},
      // The same everywhere but for the position in a file.
      {R"({"mode":{"kind":"width"}})",
       {"missing field `px`", "missing field `px`", "missing field `px` at line 1 column 45"}},
      {R"({"mode":["width",800,1]})",
       {"invalid length 2, expected 1 element in sequence",
        "invalid length 2, expected 1 element in sequence",
        "invalid length 2, expected 1 element in sequence at line 1 column 44"}},
      // The other failures of an enumeration without data: the file reader wanted a value.
      {R"({"mode":["width",1],"filter":5})",
       {"invalid type: integer `5`, expected string or map",
        "invalid type: integer `5`, expected string or map", "expected value at line 1 column 51"}},
      {R"({"mode":["width",1],"filter":{}})",
       {"invalid value: map, expected map with a single key",
        "invalid value: map, expected map with a single key",
        "expected value at line 1 column 52"}},
      {R"({"mode":["width",1],"filter":{"nearest":null,"hamming":null}})",
       {"invalid value: map, expected map with a single key",
        "invalid value: map, expected map with a single key",
        "expected value at line 1 column 81"}},
      {R"({"mode":["width",1],"filter":{"Nearest":null}})",
       {"unknown variant `Nearest`, expected one of `nearest`, `bilinear`, `hamming`, "
        "`catmull-rom`, `mitchell`, `lanczos3`",
        "unknown variant `Nearest`, expected one of `nearest`, `bilinear`, `hamming`, "
        "`catmull-rom`, `mitchell`, `lanczos3`",
        "unknown variant `Nearest`, expected one of `nearest`, `bilinear`, `hamming`, "
        "`catmull-rom`, `mitchell`, `lanczos3` at line 1 column 65"}},
  };
  // Each source is compared on its own, and the resize text labels any failure.
  for (const Case& c : cases) {
    Sources got = read_resize_by_each_source(c.resize);
    EXPECT_EQ(got.argument, c.expected.argument) << c.resize;
    EXPECT_EQ(got.batch, c.expected.batch) << c.resize;
    EXPECT_EQ(got.text, c.expected.text) << c.resize;
  }
}

TEST(PresetReading, FileText) {
  const std::string valid = R"({"name":"a","resize":{"mode":["width",5]}})";
  ASSERT_TRUE(preset_from_text(valid).ok());
  ASSERT_TRUE(preset_from_text(" \n" + valid + "\n\t ").ok());
  const std::pair<std::string, std::string> cases[] = {
      {"\xef\xbb\xbf" + valid, "byte-order mark before the value at line 1 column 0"},
      {valid + valid,
       "syntax error while parsing value - unexpected '{'; expected end of input at line 1 "
       "column 43"},
      {"",
       "syntax error while parsing value - unexpected end of input; expected '[', '{', or "
       "a literal at line 1 column 0"},
      {"{\n  \"name\": \"a\"\n}", "missing field `resize` at line 3 column 1"},
      {"{\n  \"name\": \"a\",\n  \"name\": \"b\",\n  \"resize\": {\"mode\": [\"width\", 5]}\n}",
       "duplicate field `name` at line 3 column 13"},
      // Repeated keys inside a value that is passed over do not matter.
      {R"({"name":"a","x":{"y":1,"y":2},"resize":{"mode":["width",5]},"effects":{}})", "ok"},
      {R"({"name":"a","resize":{"mode":["width",5]},"effects":{"color":{},"color":{}}})",
       "duplicate field `color` at line 1 column 74"},
      {R"({"name":"a","resize":{"mode":["width",5]},"effects":{"text_watermark":)"
       R"({"text":"","font_size_pct":1,"position":4,"opacity":1,"padding":0}}})",
       "expected value at line 1 column 111"},
      {R"({"name":"a","resize":{"mode":["width",5]},"effects":{"text_watermark":)"
       R"({"text":"","font_size_pct":1,"position":"center","opacity":1,"padding":0,)"
       R"("color":[1,2,3,4]}}})",
       "trailing characters at line 1 column 160"},
  };
  // message turns a success into "ok", so a text that must read can sit among the failures.
  for (const auto& [text, expected] : cases) EXPECT_EQ(message(preset_from_text(text)), expected);
}

}  // namespace
}  // namespace kiv
