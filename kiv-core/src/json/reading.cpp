// The reading engine's texts, visiting orders and readers of scalars and enumerations.
#include "json/reading.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include "json/number_text.hpp"

namespace kiv::json::detail {
namespace {

// The text of a string value inside an error: in double quotes, with quotes and backslashes
// escaped; line breaks and other control characters are escaped too, so every reading
// error stays one line of text.
std::string debug_string(std::string_view s) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    // clang-format off
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += hex[c >> 4];
          out += hex[c & 0xf];
          out += '}';
        } else {
          out += ch;
        }
    }
    // clang-format on
  }
  out += '"';
  return out;
}

// An integer token's value when it fits 64 bits; the token itself is always the text shown.
struct Integer {
  bool negative = false;
  bool fits = false;  // the magnitude fits in 64 bits
  uint64_t magnitude = 0;
};

// Strips one leading minus, then parses the rest as unsigned. fits holds only when from_chars
// consumed every remaining character without error, so 18446744073709551616 (one past the 64-bit
// maximum) leaves fits false.
Integer integer_of(const std::string& token) {
  Integer n;
  std::string_view digits = token;
  if (!digits.empty() && digits[0] == '-') {
    n.negative = true;
    digits.remove_prefix(1);
  }
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), n.magnitude);
  n.fits = r.ec == std::errc() && r.ptr == digits.data() + digits.size();
  if (n.magnitude == 0) n.negative = false;  // -0 is the integer 0
  return n;
}

// Rule of the integers: a token without fraction or exponent whose value lies in lo..hi.
template <class T>
MaybeFailure read_integer(const Value& v, T& out, std::string_view type) {
  // A token with a fraction or exponent fails as a type mismatch even when its value is whole: 8.0
  // is refused for u8.
  if (!v.is_integer_token()) return invalid_type(v, type);
  Integer n = integer_of(v.token());
  // lo is negated as int64, so the i32 bound 2147483648 is representable. For unsigned T, lo is 0,
  // so only magnitude 0 could pass the negative branch, and integer_of has already made that
  // non-negative. For example, 256 for u8 exceeds hi 255 and fails as an invalid value.
  constexpr auto lo = static_cast<int64_t>(std::numeric_limits<T>::min());
  constexpr auto hi = static_cast<uint64_t>(std::numeric_limits<T>::max());
  bool ok = n.fits && (n.negative ? n.magnitude <= static_cast<uint64_t>(-lo) : n.magnitude <= hi);
  if (!ok) return invalid_value(v, type);
  out =
      n.negative ? static_cast<T>(-static_cast<int64_t>(n.magnitude)) : static_cast<T>(n.magnitude);
  return std::nullopt;
}

}  // namespace

TextPosition position_in(std::string_view text, size_t offset) {
  offset = std::min(offset, text.size());
  TextPosition p;
  size_t line_start = 0;
  for (size_t i = 0; i < offset; ++i) {
    if (text[i] == '\n') {
      ++p.line;
      line_start = i + 1;
    }
  }
  p.column = offset - line_start;
  return p;
}

std::string at_position(TextPosition position) {
  return " at line " + std::to_string(position.line) + " column " + std::to_string(position.column);
}

std::string describe(const Value& v) {
  // clang-format off
  switch (v.type()) {
    case Type::null: return "null";
    case Type::boolean: return v.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::number:
      if (v.is_integer_token()) return "integer `" + v.token() + "`";
      // A non-integer token is parsed to double and rendered again by double_plain_text, so the
      // text shown need not match the token as written.
      return "floating point `" + double_plain_text(token_to_double(v.token())) + "`";
    case Type::string: return "string " + debug_string(v.as_string());
    case Type::array: return "sequence";
    case Type::object: return "map";
  }
  // clang-format on
  return "null";
}

// Value-level failures point at the end offset of the offending value.
Failure invalid_type(const Value& v, std::string_view expected) {
  return {"invalid type: " + describe(v) + ", expected " + std::string(expected), v.end_offset()};
}

Failure invalid_value(const Value& v, std::string_view expected) {
  return {"invalid value: " + describe(v) + ", expected " + std::string(expected), v.end_offset()};
}

Failure invalid_length(size_t length, std::string_view expected, size_t at) {
  return {"invalid length " + std::to_string(length) + ", expected " + std::string(expected), at};
}

Failure missing_field(std::string_view name, size_t at) {
  return {"missing field `" + std::string(name) + "`", at};
}

Failure duplicate_field(std::string_view name, size_t at) {
  return {"duplicate field `" + std::string(name) + "`", at};
}

Failure unknown_variant(std::string_view given, std::span<const std::string_view> names,
                        size_t at) {
  return {"unknown variant `" + std::string(given) + "`, expected " + one_of(names), at};
}

std::string in_sequence(size_t count) {
  return std::to_string(count) + (count == 1 ? " element in sequence" : " elements in sequence");
}

// Names appear in table order; an empty span leaves just "one of ".
std::string one_of(std::span<const std::string_view> names) {
  std::string out = "one of ";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out += '`';
    out += names[i];
    out += '`';
  }
  return out;
}

// Arguments and the batch input both report an invalid length but name different expectations. The
// batch names the record's member count, e.g. "3 elements in sequence".
Failure too_long(const Value& array, size_t members, Source source) {
  size_t length = array.items().size();
  switch (source) {
    case Source::argument:
      return invalid_length(length, "fewer elements in array", array.end_offset());
    case Source::batch:
      return invalid_length(length, in_sequence(members), array.end_offset());
    case Source::text:
      break;
  }
  // A preset file refuses the extra elements as text after the record's last member.
  return {"trailing characters", array.end_offset()};
}

// A preset file keeps every member in text order, duplicates included, so read_members can report
// a duplicate field.
std::vector<const Member*> visit_order(const Value& object, Source source) {
  std::vector<const Member*> out;
  out.reserve(object.members().size());
  for (const Member& m : object.members()) out.push_back(&m);
  if (source == Source::text) return out;
  // A parsed value holds each key once, its last occurrence, in ascending byte order.
  std::stable_sort(out.begin(), out.end(),
                   [](const Member* a, const Member* b) { return a->first < b->first; });
  std::vector<const Member*> unique;
  unique.reserve(out.size());
  // The stable sort keeps equal keys in text order, so keeping only the last of each run keeps the
  // last occurrence. Keys b, a, b sort to a, b, b, and a plus the second b survive.
  for (size_t i = 0; i < out.size(); ++i) {
    if (i + 1 < out.size() && out[i + 1]->first == out[i]->first) continue;
    unique.push_back(out[i]);
  }
  return unique;
}

// The source does not affect scalar reading; the parameter only matches the member-reader
// signature.
MaybeFailure read_u8(const Value& v, uint8_t& out, Source) { return read_integer(v, out, "u8"); }
MaybeFailure read_u32(const Value& v, uint32_t& out, Source) { return read_integer(v, out, "u32"); }
MaybeFailure read_i32(const Value& v, int32_t& out, Source) { return read_integer(v, out, "i32"); }

// Any number token is accepted, integers included, and converted from its text.
MaybeFailure read_f32(const Value& v, float& out, Source) {
  if (!v.is_number()) return invalid_type(v, "f32");
  out = token_to_float(v.token());
  return std::nullopt;
}

MaybeFailure read_bool(const Value& v, bool& out, Source) {
  if (!v.is_bool()) return invalid_type(v, "a boolean");
  out = v.as_bool();
  return std::nullopt;
}

MaybeFailure read_text(const Value& v, std::string& out, Source) {
  if (!v.is_string()) return invalid_type(v, "a string");
  out = v.as_string();
  return std::nullopt;
}

MaybeFailure read_path(const Value& v, std::string& out, Source) {
  if (!v.is_string()) return invalid_type(v, "path string");
  out = v.as_string();
  return std::nullopt;
}

Read<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names,
                               Source source) {
  // A linear search whose result is the row position, which the wire-name tables keep equal to the
  // enumerator's value.
  auto lookup = [&](const std::string& name) -> std::optional<size_t> {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == name) return i;
    }
    return std::nullopt;
  };
  // A preset file refuses every other form: the reader of the text wanted a value there.
  auto expected_value = [&]() { return Failure{"expected value", v.end_offset()}; };
  // The bare string form is accepted from every source; an unknown name fails at the string's end.
  if (v.is_string()) {
    if (auto i = lookup(v.as_string())) return *i;
    return unknown_variant(v.as_string(), names, v.end_offset());
  }
  if (!v.is_object()) {
    if (source == Source::text) return expected_value();
    return invalid_type(v, "string or map");
  }
  // From a preset file, duplicates survive visit_order, so members may hold several entries. The
  // first key and its value are checked before a second key is refused.
  std::vector<const Member*> members = visit_order(v, source);
  if (source == Source::text && members.empty()) return expected_value();
  // Parsed sources need exactly one key: {} and {"a":null,"b":null} both fail as an invalid value.
  if (source != Source::text && members.size() != 1) {
    return invalid_value(v, "map with a single key");
  }
  const Member& only = *members[0];
  auto i = lookup(only.first);
  if (!i) return unknown_variant(only.first, names, only.second.end_offset());
  const Value& unit = only.second;
  // Only the batch input also takes an empty object as the unit: {"lanczos3": {}} is read there
  // but refused elsewhere.
  bool empty_object = unit.is_object() && unit.members().empty();
  if (!unit.is_null() && !(source == Source::batch && empty_object)) {
    return invalid_type(unit, "unit");
  }
  if (members.size() != 1) return expected_value();  // a preset file: a second key
  return *i;
}

// Unlike read_unit_variant, only a string names the variant in every source; objects are not
// accepted.
Read<size_t> read_tag(const Value& v, std::span<const std::string_view> names, Source source) {
  if (v.is_string()) {
    for (size_t i = 0; i < names.size(); ++i) {
      if (names[i] == v.as_string()) return i;
    }
    return unknown_variant(v.as_string(), names, v.end_offset());
  }
  // The batch input's buffered members also name a variant by its position.
  if (source == Source::batch && v.is_integer_token()) {
    // With 8 names, the token 8 or an integer too large for 64 bits fails as the invalid value
    // "variant index 0 <= i < 8". A negative integer falls through to invalid type.
    Integer n = integer_of(v.token());
    if (!n.negative) {
      if (n.fits && n.magnitude < names.size()) return static_cast<size_t>(n.magnitude);
      return invalid_value(v, "variant index 0 <= i < " + std::to_string(names.size()));
    }
  }
  return invalid_type(v, "variant identifier");
}

}  // namespace kiv::json::detail
