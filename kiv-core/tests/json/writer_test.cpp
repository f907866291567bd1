// The writer: compact and pretty layout, escapes, integers of every width, f32 text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "kiv/json.hpp"

namespace kiv::json {
namespace {

// f32_text writes the fewest digits that still identify the float, as 0.33333334 does for a third.
// Whole numbers keep ".0". The cases put the switch to exponent form between 1e12 and 1e13 and
// between 1e-6 and 1e-7. Positive exponents carry "+", and any infinity or NaN becomes null.
TEST(F32Text, FewestDigitsPlainOrExponent) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {0.85f, "0.85"},
      {2.0f, "2.0"},
      {30.0f, "30.0"},
      {12.5f, "12.5"},
      {0.5f, "0.5"},
      {0.35f, "0.35"},
      {0.000001f, "0.000001"},
      {0.0000012f, "0.0000012"},
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {1e12f, "1000000000000.0"},
      {123456790000.0f, "123456790000.0"},
      {1e13f, "1e+13"},
      {1.25e20f, "1.25e+20"},
      {3.4028235e38f, "3.4028235e+38"},
      {-1.5f, "-1.5"},
      {0.0f, "0.0"},
      {-0.0f, "-0.0"},
      {1.0f / 3.0f, "0.33333334"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {std::numeric_limits<float>::infinity(), "null"},
      {-std::numeric_limits<float>::infinity(), "null"},
      {std::numeric_limits<float>::quiet_NaN(), "null"},
  };
  // The expected text also labels a failing case.
  for (const Case& c : cases) EXPECT_EQ(f32_text(c.value), c.text) << c.text;
}

TEST(Quote, EscapesOnlyWhatJsonRequires) {
  EXPECT_EQ(quote("plain / text"), "\"plain / text\"");
  EXPECT_EQ(quote("q\" b\\ \b\f\n\r\t"), R"("q\" b\\ \b\f\n\r\t")");
  EXPECT_EQ(quote(std::string("\x00\x01\x1f\x7f", 4)), "\"\\u0000\\u0001\\u001f\x7f\"");
  EXPECT_EQ(quote("C:\\Users\\ko"), R"("C:\\Users\\ko")");
  EXPECT_EQ(quote("썸네일 ✓ \xf0\x9f\x98\x80"), "\"썸네일 ✓ \xf0\x9f\x98\x80\"");
}

// Invalid UTF-8 is replaced with U+FFFD, whose UTF-8 bytes fffd holds. A cut-off but otherwise
// valid start of a sequence gives one replacement and keeps the byte after it. Overlong forms,
// surrogates, code points above U+10FFFF and stray continuation bytes give one replacement for
// each byte.
TEST(Quote, InvalidUtf8BecomesReplacementCharacters) {
  const std::string fffd = "\xef\xbf\xbd";
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"a\xff"
       "b",
       "a" + fffd + "b"},
      {"\xe2\x82", fffd},  // a cut-off sequence is one replacement
      {"\xe2\x82x", fffd + "x"},
      {"\xc0\xaf", fffd + fffd},                        // overlong forms: each byte
      {"\xed\xa0\x80", fffd + fffd + fffd},             // a surrogate
      {"\xf4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
      {"\x80\x80", fffd + fffd},
      {"\xf0\x9f\x98", fffd},
  };
  for (const Case& c : cases) EXPECT_EQ(quote(c.in), "\"" + c.out + "\"");
}

// The compact form has no spaces. Each integer call must reach its type's extreme, and u128 goes
// past 64 bits: (2^64 − 1) × 1000 + 7 = 18446744073709551615007. raw inserts its text as given,
// and an empty optional writes null.
TEST(Writer, CompactRecordsAndIntegersOfEveryWidth) {
  Writer w;
  // clang-format off
  w.begin_object()
      .key("version").string("1.1.0")
      .key("n").integer(-9223372036854775807LL - 1)
      .key("u").unsigned_integer(18446744073709551615ULL)
      .key("ms").u128(static_cast<uint128>(18446744073709551615ULL) * 1000 + 7)
      .key("zero").u128(0)
      .key("list").begin_array().boolean(true).boolean(false).null().f32(0.85f).end_array()
      .key("empty").begin_object().end_object()
      .key("none").begin_array().end_array()
      .key("raw").raw("[1,2]")
      .key("opt").optional_string(std::optional<std::string>())
      .key("opt2").optional_unsigned(std::optional<uint32_t>(5))
      .end_object();
  // clang-format on
  EXPECT_EQ(w.str(), R"({"version":"1.1.0","n":-9223372036854775808,"u":18446744073709551615,)"
                     R"("ms":18446744073709551615007,"zero":0,"list":[true,false,null,0.85],)"
                     R"("empty":{},"none":[],"raw":[1,2],"opt":null,"opt2":5})");
  // The top level may be an array or a bare scalar, not only an object.
  Writer top;
  top.begin_array().end_array();
  EXPECT_EQ(top.take(), "[]");
  Writer scalar;
  scalar.null();
  EXPECT_EQ(scalar.str(), "null");
}

TEST(Writer, PrettyLayout) {
  // The argument is the indent width. An empty array still closes on its own line as "[]".
  Writer w(2);
  // clang-format off
  w.begin_object()
      .key("a").integer(1)
      .key("b").begin_object().key("c").begin_array().integer(1).integer(2).end_array().end_object()
      .key("d").begin_array().end_array()
      .end_object();
  // clang-format on
  EXPECT_EQ(w.str(),
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": {\n"
            "    \"c\": [\n"
            "      1,\n"
            "      2\n"
            "    ]\n"
            "  },\n"
            "  \"d\": []\n"
            "}");
}

}  // namespace
}  // namespace kiv::json
