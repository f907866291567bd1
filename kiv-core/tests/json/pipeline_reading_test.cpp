// Reading PipelineOptions, ResizeOptions, ResizeMode, Effects and SaveOptions from the
// "pipeline" command argument: defaults, each reading rule and its exact error text.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kiv/json.hpp"
#include "kiv/option_readers.hpp"

namespace kiv {
namespace {

// Parses text for a reader test. A parse failure is recorded and an empty Value is returned, so
// the reader still runs and the test sees the reader's own result.
json::Value parsed(const std::string& text) {
  auto r = json::parse(text);
  EXPECT_TRUE(r.ok()) << text;
  return r.ok() ? std::move(r).value() : json::Value();
}

// Every test below goes through this path: text is parsed, then the full pipeline reader runs on
// the result.
ReadResult<PipelineOptions> read(const std::string& text) {
  return pipeline_argument(parsed(text));
}

// The reading error of text, or "ok".
std::string error_of(const std::string& text) {
  // Returning "ok" on success lets expect_errors mix accepted inputs into its tables of failing
  // ones.
  auto r = read(text);
  return r.ok() ? "ok" : r.error().text;
}

// A pipeline around one resize mode / one effects value / one save value.
std::string with_mode(const std::string& mode) { return R"({"resize":{"mode":)" + mode + "}}"; }
// The fixed resize member fills the one required field, so any error comes from the effects value
// alone.
std::string with_effects(const std::string& effects) {
  return R"({"resize":{"mode":["width",1]},"effects":)" + effects + "}";
}
std::string with_save(const std::string& save) {
  return R"({"resize":{"mode":["width",1]},"save":)" + save + "}";
}
// Places the given members inside a text_watermark object under effects, so a partial member list
// can test missing-field errors.
std::string with_text_watermark(const std::string& members) {
  return with_effects(R"({"text_watermark":{)" + members + "}}");
}
// These are the five members a text watermark object cannot omit. Tests append optional ones after
// them, so a missing-field error does not mask the member under test.
const std::string text_watermark_required =
    R"("text":"hi","font_size_pct":5,"position":"center","opacity":0.5,"padding":10)";

struct ErrorCase {
  std::string input;
  std::string message;
};

// Every case is checked even after one fails, and each failure is tagged with its input.
void expect_errors(const std::vector<ErrorCase>& cases) {
  for (const ErrorCase& c : cases) EXPECT_EQ(error_of(c.input), c.message) << c.input;
}

TEST(PipelineArgument, DefaultsOfAMinimalObject) {
  // Only resize and its mode are required. Every other member takes the defaults checked below.
  auto r = read(R"({"resize":{"mode":{"kind":"width","px":800}}})");
  ASSERT_TRUE(r.ok()) << r.error().text;
  // A default-constructed PipelineOptions with only the mode set must equal the reader's result.
  // The struct's own initialisers and the reader's defaults therefore have to agree.
  PipelineOptions expected;
  expected.resize.mode.kind = ResizeKind::width;
  expected.resize.mode.px = 800;
  EXPECT_EQ(*r, expected);
  EXPECT_EQ(r->resize.filter, ResizeFilter::lanczos3);
  EXPECT_TRUE(r->resize.no_upscale);
  EXPECT_FALSE(has_effects(r->effects));
  // An absent save member yields quality 85, while SaveObjectHoldsOnlyWhatItGives shows that an
  // explicit empty save object yields no quality.
  EXPECT_EQ(r->save.quality, std::optional<uint8_t>(85));
  EXPECT_FALSE(r->save.format || r->save.png_compression || r->save.target_size_kb);
  EXPECT_TRUE(r->auto_orient);
  EXPECT_EQ(r->rotate, Rotation::none);

  // The array forms read the same.
  EXPECT_EQ(*read(R"([{"mode":["width",800]}])"), expected);
  EXPECT_EQ(*read(R"([[["width",800]]])"), expected);
  // Unknown keys are passed over, whatever their value.
  auto extra =
      read(R"({"resize":{"mode":{"kind":"width","px":800}},"rotate":"cw90","extra":[1,2]})");
  ASSERT_TRUE(extra.ok());
  EXPECT_EQ(extra->rotate, Rotation::cw90);
}

TEST(PipelineArgument, EveryMemberGiven) {
  // Keys are given out of order, and several values sit at type bounds: u32 maximum for
  // target_size_kb and padding, and i32 minimum for saturation. font_size_pct is 1e39, beyond f32,
  // and scale_pct is negative but accepted as is.
  auto r = read(R"({"rotate":"flip-v","auto_orient":false,
      "save":{"format":"webp","quality":70,"png_compression":9,"target_size_kb":4294967295},
      "effects":{"color":{"brightness":-1000,"contrast":5,"saturation":-2147483648,"sharpen":7},
                 "round_radius":0,
                 "text_watermark":{"text":"","font_size_pct":1e39,"position":"top-left",
                                   "opacity":1,"padding":0,"color":[1,2,3],"shadow":false,
                                   "tile":true},
                 "image_watermark":{"path":"C:\\logo.png","scale_pct":-3,"position":"bottom-center",
                                    "opacity":0.35,"padding":4294967295}},
      "resize":{"mode":{"kind":"scale","factor":2},"filter":"catmull-rom","no_upscale":false}})");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->rotate, Rotation::flip_v);
  EXPECT_FALSE(r->auto_orient);
  EXPECT_EQ(r->save.format, std::optional(OutputFormat::webp));
  EXPECT_EQ(r->save.quality, std::optional<uint8_t>(70));
  EXPECT_EQ(r->save.png_compression, std::optional<uint8_t>(9));
  EXPECT_EQ(r->save.target_size_kb, std::optional<uint32_t>(4294967295u));
  // The i32 minimum is written as -2147483647 - 1 because the literal 2147483648 does not fit in
  // int.
  EXPECT_EQ(r->effects.color, (ColorAdjust{-1000, 5, -2147483647 - 1, 7}));
  EXPECT_EQ(r->effects.round_radius, std::optional<uint32_t>(0));
  ASSERT_TRUE(r->effects.text_watermark);
  const TextWatermark& t = *r->effects.text_watermark;
  EXPECT_EQ(t.text, "");
  EXPECT_TRUE(std::isinf(t.font_size_pct) && t.font_size_pct > 0);  // beyond the f32 range
  EXPECT_EQ(t.position, WatermarkPosition::top_left);
  EXPECT_EQ(t.opacity, 1.0f);
  EXPECT_EQ(t.color, (std::array<uint8_t, 3>{1, 2, 3}));
  EXPECT_FALSE(t.shadow);
  EXPECT_TRUE(t.tile);
  ASSERT_TRUE(r->effects.image_watermark);
  const ImageWatermark& i = *r->effects.image_watermark;
  // The JSON escape of two backslashes becomes a single backslash in the path.
  EXPECT_EQ(i.path, "C:\\logo.png");
  EXPECT_EQ(i.scale_pct, -3.0f);
  EXPECT_EQ(i.position, WatermarkPosition::bottom_center);
  EXPECT_EQ(i.opacity, 0.35f);
  EXPECT_EQ(i.padding, 4294967295u);
  EXPECT_EQ(r->resize.mode.kind, ResizeKind::scale);
  EXPECT_EQ(r->resize.mode.factor, 2.0f);
  EXPECT_EQ(r->resize.filter, ResizeFilter::catmull_rom);
  EXPECT_FALSE(r->resize.no_upscale);
}

TEST(PipelineArgument, RecordForms) {
  // Each record accepts an object or an array, and any other type is refused with an error naming
  // the record. An array shorter than required reports the record's full member count. One longer
  // than the member count reports "expected fewer elements in array".
  expect_errors({
      {"{}", "missing field `resize`"},
      {"[]", "invalid length 0, expected struct PipelineOptions with 5 elements"},
      {R"([{"mode":["width",1]},{},{},true,"none",1])",
       "invalid length 6, expected fewer elements in array"},
      // The five members are read before the length is looked at.
      {R"([{"mode":["width",1]},{},{},true,"sideways",1])",
       "unknown variant `sideways`, expected one of `none`, `cw90`, `cw180`, `cw270`, `flip-h`, "
       "`flip-v`"},
      {R"("fast")", R"(invalid type: string "fast", expected struct PipelineOptions)"},
      {"null", "invalid type: null, expected struct PipelineOptions"},
      {"true", "invalid type: boolean `true`, expected struct PipelineOptions"},
      {"12", "invalid type: integer `12`, expected struct PipelineOptions"},
      {"1.5", "invalid type: floating point `1.5`, expected struct PipelineOptions"},
      {R"({"resize":null})", "invalid type: null, expected struct ResizeOptions"},
      {R"({"resize":{}})", "missing field `mode`"},
      {R"({"resize":[]})", "invalid length 0, expected struct ResizeOptions with 3 elements"},
      {R"({"resize":[["width",1],"nearest",true,1]})",
       "invalid length 4, expected fewer elements in array"},
      {with_effects("null"), "invalid type: null, expected struct Effects"},
      {with_effects("5"), "invalid type: integer `5`, expected struct Effects"},
      {with_effects("[{},null,null,null,null]"),
       "invalid length 5, expected fewer elements in array"},
      {with_save("null"), "invalid type: null, expected struct SaveOptions"},
      {with_save("[]"), "invalid length 1, expected struct SaveOptions with 4 elements"},
      {with_save(R"(["jpeg"])"), "invalid length 1, expected struct SaveOptions with 4 elements"},
      {with_save(R"(["jpeg",1,2,3,4])"), "invalid length 5, expected fewer elements in array"},
  });
}

TEST(PipelineArgument, ArrayFormsGiveTheRestTheirDefaults) {
  // ["fit",10,20] fills width and height. Effects [] takes every default, and the save array
  // [null,90] leaves format empty and sets quality 90. false is auto_orient, and the omitted
  // rotate stays none.
  auto r = read(R"([{"mode":["fit",10,20]},[],[null,90],false])");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->resize.mode, (ResizeMode{ResizeKind::fit, 0, 0.0f, 10, 20}));
  EXPECT_EQ(r->effects, Effects{});
  EXPECT_EQ(r->save, (SaveOptions{std::nullopt, 90, std::nullopt, std::nullopt}));
  EXPECT_FALSE(r->auto_orient);
  EXPECT_EQ(r->rotate, Rotation::none);

  // Save positions are format, quality, png_compression and target_size_kb. A null there leaves
  // that optional empty.
  auto save = read(with_save(R"(["png",null,9,500])"));
  ASSERT_TRUE(save.ok());
  EXPECT_EQ(save->save, (SaveOptions{OutputFormat::png, std::nullopt, 9, 500}));
  // A member in the middle cannot be skipped: null there is its value.
  EXPECT_EQ(error_of(R"([{"mode":["width",1]},{},{},null])"),
            "invalid type: null, expected a boolean");

  // With only two entries, the resize array keeps no_upscale at its default of true.
  auto resize = read(R"({"resize":[["height",5],"hamming"]})");
  ASSERT_TRUE(resize.ok());
  EXPECT_EQ(resize->resize.filter, ResizeFilter::hamming);
  EXPECT_TRUE(resize->resize.no_upscale);
}

TEST(PipelineArgument, SaveObjectHoldsOnlyWhatItGives) {
  auto empty = read(with_save("{}"));
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->save, SaveOptions{});  // no quality at all, unlike a missing save
  // Explicit nulls leave each optional empty, and the unknown key "x" is ignored.
  auto nulls = read(with_save(
      R"({"format":null,"quality":null,"png_compression":null,"target_size_kb":null,"x":1})"));
  ASSERT_TRUE(nulls.ok());
  EXPECT_EQ(nulls->save, SaveOptions{});
  // format can also be written as a single-key map with a null value, and quality 0 is accepted as
  // a real value.
  auto unit = read(with_save(R"({"format":{"webp":null},"quality":0})"));
  ASSERT_TRUE(unit.ok());
  EXPECT_EQ(unit->save, (SaveOptions{OutputFormat::webp, 0, std::nullopt, std::nullopt}));
  // Format names must match exactly in lower case, with keeporiginal written as one word. quality
  // and png_compression are u8, so 300 and -1 fail, and a float token fails even when its value is
  // whole. target_size_kb is u32, so 2^32 fails.
  expect_errors({
      {with_save(R"({"format":"JPG"})"),
       "unknown variant `JPG`, expected one of `jpeg`, `png`, `webp`, `bmp`, `gif`, `tiff`, "
       "`keeporiginal`"},
      {with_save(R"({"format":"keep-original"})"),
       "unknown variant `keep-original`, expected one of `jpeg`, `png`, `webp`, `bmp`, `gif`, "
       "`tiff`, `keeporiginal`"},
      {with_save(R"({"quality":300})"), "invalid value: integer `300`, expected u8"},
      {with_save(R"({"quality":85.0})"), "invalid type: floating point `85.0`, expected u8"},
      {with_save(R"({"png_compression":-1})"), "invalid value: integer `-1`, expected u8"},
      {with_save(R"({"target_size_kb":4294967296})"),
       "invalid value: integer `4294967296`, expected u32"},
      {with_save(R"({"format":1})"), "invalid type: integer `1`, expected string or map"},
  });
}

TEST(ReadingRules, Integers) {
  // Integer fields accept only integer tokens in range, so "-0" reads as 0. Any fraction or
  // exponent makes a float token, which is refused whatever its value. The error prints that float
  // in full decimal: 8e2 becomes 800.0, and 1.5e300 becomes 15 followed by 299 zeros and ".0".
  // Out-of-range integers, even past 64 bits, are quoted from their token. sharpen is u32 while
  // the other colour members are i32.
  expect_errors({
      {with_mode(R"({"kind":"width","px":0})"), "ok"},
      {with_mode(R"({"kind":"width","px":4294967295})"), "ok"},
      {with_mode(R"({"kind":"width","px":-0})"), "ok"},
      {with_mode(R"({"kind":"width","px":800.0})"),
       "invalid type: floating point `800.0`, expected u32"},
      {with_mode(R"({"kind":"width","px":8e2})"),
       "invalid type: floating point `800.0`, expected u32"},
      {with_mode(R"({"kind":"width","px":1.5e300})"),
       "invalid type: floating point `15" + std::string(299, '0') + ".0`, expected u32"},
      {with_mode(R"({"kind":"width","px":1e-7})"),
       "invalid type: floating point `0.0000001`, expected u32"},
      {with_mode(R"({"kind":"width","px":-0.0})"),
       "invalid type: floating point `-0.0`, expected u32"},
      {with_mode(R"({"kind":"width","px":-1})"), "invalid value: integer `-1`, expected u32"},
      {with_mode(R"({"kind":"width","px":4294967296})"),
       "invalid value: integer `4294967296`, expected u32"},
      {with_mode(R"({"kind":"width","px":18446744073709551616})"),
       "invalid value: integer `18446744073709551616`, expected u32"},
      {with_mode(R"({"kind":"width","px":-99999999999999999999})"),
       "invalid value: integer `-99999999999999999999`, expected u32"},
      {with_mode(R"({"kind":"width","px":"800"})"), R"(invalid type: string "800", expected u32)"},
      {with_mode(R"({"kind":"width","px":null})"), "invalid type: null, expected u32"},
      {with_mode(R"({"kind":"width","px":[800]})"), "invalid type: sequence, expected u32"},
      {with_mode(R"({"kind":"width","px":{}})"), "invalid type: map, expected u32"},
      {with_mode(R"({"kind":"width","px":true})"), "invalid type: boolean `true`, expected u32"},
      {with_effects(R"({"color":{"brightness":2147483647,"contrast":-2147483648}})"), "ok"},
      {with_effects(R"({"color":{"brightness":2147483648}})"),
       "invalid value: integer `2147483648`, expected i32"},
      {with_effects(R"({"color":{"contrast":-2147483649}})"),
       "invalid value: integer `-2147483649`, expected i32"},
      {with_effects(R"({"color":{"sharpen":-1}})"), "invalid value: integer `-1`, expected u32"},
      {with_effects(R"({"color":{"saturation":0.5}})"),
       "invalid type: floating point `0.5`, expected i32"},
  });
}

TEST(ReadingRules, FloatingPoint) {
  struct Case {
    std::string factor;
    float value;
  };
  // Each factor is converted to the nearest f32. 123456789 lies between representable values and
  // rounds to 123456792, and 1e-50 underflows to zero. The f32 maximum is kept, and 2^64 is exact.
  // Integer tokens are accepted for float fields, though float tokens are refused for integer
  // fields.
  const Case cases[] = {
      {"2", 2.0f},
      {"-3", -3.0f},
      {"0", 0.0f},
      {"0.85", 0.85f},
      {"1e-50", 0.0f},
      {"123456789", 123456792.0f},
      {"3.4028235e38", 3.4028235e38f},
      {"18446744073709551616", 18446744073709551616.0f},
  };
  for (const Case& c : cases) {
    auto r = read(with_mode(R"({"kind":"scale","factor":)" + c.factor + "}"));
    ASSERT_TRUE(r.ok()) << c.factor;
    EXPECT_EQ(r->resize.mode.factor, c.value) << c.factor;
  }
  // Magnitudes past the f32 range, even 3.5e38 just above the maximum, become infinity with their
  // sign kept rather than failing.
  for (const char* big : {"1e39", "3.5e38", "1e300"}) {
    auto r = read(with_mode(std::string(R"({"kind":"scale","factor":-)") + big + "}"));
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(std::isinf(r->resize.mode.factor) && r->resize.mode.factor < 0) << big;
  }
  // A negative value too small for f32 rounds to zero but keeps its sign bit.
  auto neg_zero = read(with_mode(R"({"kind":"scale","factor":-1e-60})"));
  ASSERT_TRUE(neg_zero.ok());
  EXPECT_TRUE(std::signbit(neg_zero->resize.mode.factor));
  // A string or null is refused for f32, even when the string holds a number.
  expect_errors({
      {with_mode(R"({"kind":"scale","factor":"2"})"), R"(invalid type: string "2", expected f32)"},
      {with_mode(R"({"kind":"scale","factor":null})"), "invalid type: null, expected f32"},
  });
}

TEST(ReadingRules, BooleansAndTexts) {
  // Only true and false are booleans, so null, 1 and "true" all fail. A string value is quoted in
  // the error text.
  expect_errors({
      {R"({"resize":{"mode":["width",1]},"auto_orient":null})",
       "invalid type: null, expected a boolean"},
      {R"({"resize":{"mode":["width",1]},"auto_orient":1})",
       "invalid type: integer `1`, expected a boolean"},
      {R"({"resize":{"mode":["width",1]},"auto_orient":"true"})",
       R"(invalid type: string "true", expected a boolean)"},
      {with_text_watermark(text_watermark_required + R"(,"shadow":null)"),
       "invalid type: null, expected a boolean"},
      {with_text_watermark(R"("text":5)"), "invalid type: integer `5`, expected a string"},
      {with_effects(R"({"image_watermark":{"path":null}})"),
       "invalid type: null, expected path string"},
      // Quotes, backslashes and control characters of a string are escaped in the text.
      {R"({"resize":{"mode":["width",1]},"auto_orient":"a\"b\\c\nd\u0001"})",
       R"(invalid type: string "a\"b\\c\nd\u{1}", expected a boolean)"},
  });
}

TEST(ReadingRules, EnumerationsWithoutData) {
  // Each builder places a value at one spot in a valid pipeline: rotate at the top level, or
  // filter inside resize.
  auto rotate = [](const std::string& v) {
    return R"({"resize":{"mode":["width",1]},"rotate":)" + v + "}";
  };
  auto filter = [](const std::string& v) {
    return R"({"resize":{"mode":["width",1],"filter":)" + v + "}}";
  };
  const std::string rotations = "one of `none`, `cw90`, `cw180`, `cw270`, `flip-h`, `flip-v`";
  // A variant without data is read from its exact name as a string, or from a map with exactly one
  // key, the name, whose value is null. Zero or two keys, or a non-null value, fail. Names are
  // case-sensitive and space-sensitive. Numbers, null and sequences are not accepted at all.
  expect_errors({
      {rotate(R"({"cw90":null})"), "ok"},
      {rotate("{}"), "invalid value: map, expected map with a single key"},
      {rotate(R"({"cw90":null,"cw180":null})"),
       "invalid value: map, expected map with a single key"},
      {rotate(R"({"cw90":1})"), "invalid type: integer `1`, expected unit"},
      {rotate(R"({"cw90":{}})"), "invalid type: map, expected unit"},
      {rotate(R"({"CW90":null})"), "unknown variant `CW90`, expected " + rotations},
      {rotate(R"("CW90")"), "unknown variant `CW90`, expected " + rotations},
      {rotate(R"("flip_h")"), "unknown variant `flip_h`, expected " + rotations},
      {rotate(R"(" none")"), "unknown variant ` none`, expected " + rotations},
      {rotate("1"), "invalid type: integer `1`, expected string or map"},
      {rotate("null"), "invalid type: null, expected string or map"},
      {rotate(R"(["cw90"])"), "invalid type: sequence, expected string or map"},
      {filter(R"("lanczos")"),
       "unknown variant `lanczos`, expected one of `nearest`, `bilinear`, `hamming`, "
       "`catmull-rom`, `mitchell`, `lanczos3`"},
      {filter("null"), "invalid type: null, expected string or map"},
  });
  // Each rotation name maps to its own value. The hyphenated spellings are the only ones accepted,
  // since "flip_h" fails above.
  const std::pair<std::string, Rotation> names[] = {
      {"none", Rotation::none},   {"cw90", Rotation::cw90},     {"cw180", Rotation::cw180},
      {"cw270", Rotation::cw270}, {"flip-h", Rotation::flip_h}, {"flip-v", Rotation::flip_v}};
  for (const auto& [name, value] : names) {
    auto r = read(rotate("\"" + name + "\""));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->rotate, value);
  }
  const std::pair<std::string, ResizeFilter> filters[] = {
      {"nearest", ResizeFilter::nearest},   {"bilinear", ResizeFilter::bilinear},
      {"hamming", ResizeFilter::hamming},   {"catmull-rom", ResizeFilter::catmull_rom},
      {"mitchell", ResizeFilter::mitchell}, {"lanczos3", ResizeFilter::lanczos3}};
  for (const auto& [name, value] : filters) {
    auto r = read(filter("\"" + name + "\""));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->resize.filter, value);
  }
}

TEST(ReadingRules, ResizeModeTagAndVariants) {
  const std::string kinds =
      "one of `width`, `height`, `longest-edge`, `shortest-edge`, `scale`, `exact`, `fit`, "
      "`fill`";
  // In object form the kind tag may sit anywhere among the keys, and unused keys are ignored. Each
  // kind requires its own members: px for the four edge kinds, factor for scale, and width and
  // height for exact, fit and fill. In array form the kind comes first and the lengths count only
  // the entries after it, so ["width",800,1] has length 2. Too few entries reports the variant's
  // member count, and too many reports the count the sequence expects.
  expect_errors({
      {with_mode(R"({"px":800,"kind":"width"})"), "ok"},
      {with_mode(R"({"kind":"width","px":800,"height":5})"), "ok"},
      {with_mode(R"({"kind":"Width","px":800})"), "unknown variant `Width`, expected " + kinds},
      {with_mode(R"({"px":800})"), "missing field `kind`"},
      {with_mode(R"({"kind":"width"})"), "missing field `px`"},
      {with_mode(R"({"kind":"exact","height":600})"), "missing field `width`"},
      {with_mode(R"({"kind":"fill","width":600})"), "missing field `height`"},
      // The tag fails before any member is looked at.
      {with_mode(R"({"a":{"px":"x"},"kind":"nope","px":"x"})"),
       "unknown variant `nope`, expected " + kinds},
      {with_mode(R"({"kind":null,"px":1})"), "invalid type: null, expected variant identifier"},
      {with_mode(R"({"kind":2,"px":100})"),
       "invalid type: integer `2`, expected variant identifier"},
      {with_mode("[]"), "missing field `kind`"},
      {with_mode(R"(["width"])"),
       "invalid length 0, expected struct variant ResizeMode::Width with 1 element"},
      {with_mode(R"(["exact",1080])"),
       "invalid length 1, expected struct variant ResizeMode::Exact with 2 elements"},
      {with_mode(R"(["width",800,1])"), "invalid length 2, expected 1 element in sequence"},
      {with_mode(R"(["fit",1,2,3,4])"), "invalid length 4, expected 2 elements in sequence"},
      {with_mode(R"(["width","x",1])"), R"(invalid type: string "x", expected u32)"},
      {with_mode(R"([5,800])"), "invalid type: integer `5`, expected variant identifier"},
      {with_mode(R"("width")"),
       R"(invalid type: string "width", expected internally tagged enum ResizeMode)"},
      {with_mode("null"), "invalid type: null, expected internally tagged enum ResizeMode"},
  });
  struct Case {
    std::string mode;
    ResizeMode value;
  };
  // Members a kind does not use stay zero in the expected value. exact reads width and height by
  // name, whatever their order.
  const Case cases[] = {
      {R"({"kind":"width","px":1})", {ResizeKind::width, 1, 0.0f, 0, 0}},
      {R"({"kind":"height","px":2})", {ResizeKind::height, 2, 0.0f, 0, 0}},
      {R"({"kind":"longest-edge","px":3})", {ResizeKind::longest_edge, 3, 0.0f, 0, 0}},
      {R"(["shortest-edge",4])", {ResizeKind::shortest_edge, 4, 0.0f, 0, 0}},
      {R"({"kind":"scale","factor":0.5})", {ResizeKind::scale, 0, 0.5f, 0, 0}},
      {R"({"height":6,"kind":"exact","width":5})", {ResizeKind::exact, 0, 0.0f, 5, 6}},
      {R"(["fit",7,8])", {ResizeKind::fit, 0, 0.0f, 7, 8}},
      {R"({"kind":"fill","width":9,"height":10})", {ResizeKind::fill, 0, 0.0f, 9, 10}},
  };
  for (const Case& c : cases) {
    auto r = read(with_mode(c.mode));
    ASSERT_TRUE(r.ok()) << c.mode << ": " << r.error().text;
    EXPECT_EQ(r->resize.mode, c.value) << c.mode;
  }
}

TEST(ReadingRules, Effects) {
  // An empty object and an empty array both give no effects at all.
  auto empty_object = read(with_effects("{}"));
  auto empty_array = read(with_effects("[]"));
  ASSERT_TRUE(empty_object.ok() && empty_array.ok());
  EXPECT_EQ(empty_object->effects, Effects{});
  EXPECT_EQ(empty_array->effects, Effects{});
  EXPECT_FALSE(has_effects(empty_object->effects));

  // A null watermark or radius counts as absent. A radius of 0 is present, though, and makes
  // has_effects true.
  auto radius_null = read(with_effects(R"({"round_radius":null,"text_watermark":null})"));
  ASSERT_TRUE(radius_null.ok());
  EXPECT_EQ(radius_null->effects, Effects{});
  auto radius_zero = read(with_effects(R"({"round_radius":0})"));
  ASSERT_TRUE(radius_zero.ok());
  EXPECT_TRUE(has_effects(radius_zero->effects));

  // Unknown keys inside a watermark are ignored. The omitted optionals default to color
  // 255,255,255, shadow on and tiling off.
  auto text = read(with_text_watermark(text_watermark_required + R"(,"unknown":{"x":[null]})"));
  ASSERT_TRUE(text.ok()) << text.error().text;
  const TextWatermark& t = *text->effects.text_watermark;
  EXPECT_EQ(t.color, (std::array<uint8_t, 3>{255, 255, 255}));
  EXPECT_TRUE(t.shadow);
  EXPECT_FALSE(t.tile);
  EXPECT_EQ(t.font_size_pct, 5.0f);

  // The array form lists text, font_size_pct, position, opacity and padding, then color, shadow
  // and tile, which may be left out.
  auto array = read(with_effects(R"({"text_watermark":["a",5,"bottom-right",0.5,10]})"));
  ASSERT_TRUE(array.ok());
  EXPECT_EQ(
      *array->effects.text_watermark,
      (TextWatermark{
          "a", 5.0f, WatermarkPosition::bottom_right, 0.5f, 10, {255, 255, 255}, true, false}));
  // position, like the other enumerations, also accepts a single-key map with a null value.
  auto center = read(with_text_watermark(
      R"("text":"a","font_size_pct":5,"position":{"center":null},"opacity":0.5,"padding":1)"));
  ASSERT_TRUE(center.ok());
  EXPECT_EQ(center->effects.text_watermark->position, WatermarkPosition::center);

  const std::string positions =
      "one of `top-left`, `top-center`, `top-right`, `center-left`, `center`, `center-right`, "
      "`bottom-left`, `bottom-center`, `bottom-right`";
  auto position = [](const std::string& p) {
    return with_text_watermark(R"("text":"a","font_size_pct":5,"position":)" + p +
                               R"(,"opacity":0.5,"padding":1)");
  };
  // color is not read as an optional: null fails, though {} is accepted and a five-entry array is
  // one too many. A watermark color needs exactly three u8 entries. The lone padding 2.5 fails on
  // its type and not on a missing member, because absent members are checked only after the given
  // keys.
  expect_errors({
      {with_effects(R"({"color":null})"), "invalid type: null, expected struct ColorAdjust"},
      {with_effects(R"({"color":{}})"), "ok"},
      {with_effects(R"({"color":[1,2,3,4,5]})"),
       "invalid length 5, expected fewer elements in array"},
      {with_text_watermark(R"("text":"a","position":"center","opacity":1)"),
       "missing field `font_size_pct`"},
      {with_effects(R"({"image_watermark":{"path":"","scale_pct":1,"position":"center",)"
                    R"("opacity":1}})"),
       "missing field `padding`"},
      {with_effects(R"({"text_watermark":["a",5,"bottom-right",0.5]})"),
       "invalid length 4, expected struct TextWatermark with 8 elements"},
      {with_effects(R"({"text_watermark":["a",5,"center",0.5,1,[1,2,3],true,false,0]})"),
       "invalid length 9, expected fewer elements in array"},
      {with_effects(R"({"image_watermark":["p",5,"center",0.5]})"),
       "invalid length 4, expected struct ImageWatermark with 5 elements"},
      {with_effects(R"({"image_watermark":5})"),
       "invalid type: integer `5`, expected struct ImageWatermark"},
      {with_text_watermark(text_watermark_required + R"(,"color":[1,2])"),
       "invalid length 2, expected an array of length 3"},
      {with_text_watermark(text_watermark_required + R"(,"color":[])"),
       "invalid length 0, expected an array of length 3"},
      {with_text_watermark(text_watermark_required + R"(,"color":[256,0,0])"),
       "invalid value: integer `256`, expected u8"},
      {with_text_watermark(text_watermark_required + R"(,"color":[0,255.0,0])"),
       "invalid type: floating point `255.0`, expected u8"},
      {with_text_watermark(text_watermark_required + R"(,"color":{"r":1})"),
       "invalid type: map, expected an array of length 3"},
      {with_text_watermark(text_watermark_required + R"(,"color":null)"),
       "invalid type: null, expected an array of length 3"},
      {with_text_watermark(text_watermark_required + R"(,"color":[1,2,3,4])"),
       "invalid length 4, expected fewer elements in array"},
      {with_text_watermark(text_watermark_required + R"(,"padding":-1)"),
       "invalid value: integer `-1`, expected u32"},
      {with_text_watermark(R"("padding":2.5)"), "invalid type: floating point `2.5`, expected u32"},
      {position(R"("Center")"), "unknown variant `Center`, expected " + positions},
      {position(R"("top_left")"), "unknown variant `top_left`, expected " + positions},
      {position("4"), "invalid type: integer `4`, expected string or map"},
      {position("{}"), "invalid value: map, expected map with a single key"},
      {position("null"), "invalid type: null, expected string or map"},
  });
}

// Sorted, the top-level keys run auto_orient, effects, resize, rotate, save. In the first case
// auto_orient is therefore read first, although it is written second.
TEST(ReadingRules, FirstErrorWinsInAscendingKeyOrder) {
  // A parsed argument visits its keys in ascending byte order, whatever the text order.
  expect_errors({
      {R"({"rotate":5,"auto_orient":5,"resize":5})",
       "invalid type: integer `5`, expected a boolean"},
      {R"({"rotate":5,"resize":5})", "invalid type: integer `5`, expected struct ResizeOptions"},
      {R"({"save":5,"rotate":5})", "invalid type: integer `5`, expected string or map"},
      {R"({"rotate":"x","effects":{"round_radius":-1}})",
       "invalid value: integer `-1`, expected u32"},
      // Upper-case letters sort before lower-case ones; keys are compared as bytes.
      {R"({"resize":{"mode":{"kind":"width","px":"a","Px":1}}})",
       R"(invalid type: string "a", expected u32)"},
      // Absent members are looked at after the last key.
      {R"({"rotate":"x"})",
       "unknown variant `x`, expected one of `none`, `cw90`, `cw180`, `cw270`, `flip-h`, "
       "`flip-v`"},
      {R"({"auto_orient":true})", "missing field `resize`"},
  });
}

TEST(ReadingRules, RepeatedKeysKeepTheirLastValue) {
  // Only the last of repeated keys is read, so an earlier invalid value such as rotate "x" is
  // never checked. Written the other way round, the input fails on "x".
  auto r = read(
      R"({"resize":{"mode":{"kind":"width","px":800,"px":900}},"rotate":"x","rotate":"cw90"})");
  ASSERT_TRUE(r.ok()) << r.error().text;
  EXPECT_EQ(r->resize.mode.px, 900u);
  EXPECT_EQ(r->rotate, Rotation::cw90);
  // A repeated key inside a single-key enumeration map also keeps its last value, so the map
  // counts as one key whose value is null.
  auto unit = read(R"({"resize":{"mode":["width",1]},"rotate":{"cw90":1,"cw90":null}})");
  ASSERT_TRUE(unit.ok());
  EXPECT_EQ(unit->rotate, Rotation::cw90);
  EXPECT_EQ(error_of(R"({"resize":{"mode":["width",1]},"rotate":"cw90","rotate":"x"})"),
            "unknown variant `x`, expected one of `none`, `cw90`, `cw180`, `cw270`, `flip-h`, "
            "`flip-v`");
}

TEST(PlainArguments, TypesAndTexts) {
  // The plain readers apply the same rules and error texts to a lone argument. text_list_argument
  // keeps duplicates and names the type of the first element that is not a string.
  EXPECT_EQ(*u32_argument(parsed("[4294967295]").items()[0]), 4294967295u);
  EXPECT_EQ(u32_argument(parsed("-5")).error().text, "invalid value: integer `-5`, expected u32");
  EXPECT_EQ(u32_argument(parsed("5.0")).error().text,
            "invalid type: floating point `5.0`, expected u32");
  EXPECT_TRUE(*bool_argument(parsed("true")));
  EXPECT_EQ(bool_argument(parsed(R"("yes")")).error().text,
            R"(invalid type: string "yes", expected a boolean)");
  EXPECT_EQ(*text_argument(parsed(R"("a\\b")")), "a\\b");
  EXPECT_EQ(text_argument(parsed("null")).error().text, "invalid type: null, expected a string");
  EXPECT_EQ(*text_list_argument(parsed(R"(["a","a"])")), (std::vector<std::string>{"a", "a"}));
  EXPECT_EQ(text_list_argument(parsed(R"({"a":1})")).error().text,
            "invalid type: map, expected a sequence");
  EXPECT_EQ(text_list_argument(parsed(R"(["a",1])")).error().text,
            "invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace kiv
