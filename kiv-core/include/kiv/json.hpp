// The JSON value tree, the text parser, and the compact and pretty writer used for answers,
// events and preset files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiv/result.hpp"

namespace kiv::json {

// The unsigned 128-bit integer of the writer (a compiler extension; the marker keeps
// -Wpedantic quiet).
__extension__ typedef unsigned __int128 uint128;

enum class Type : uint8_t { null, boolean, number, string, array, object };

class Value;
using Member = std::pair<std::string, Value>;

namespace detail {
class TreeBuilder;
}

// A parsed JSON value. Objects keep their members in text order, repeated keys included;
// numbers keep their token as written, so 800, 800.0 and 8e2 can be told apart.
class Value {
 public:
  Value() = default;  // null
  static Value boolean(bool b);
  static Value number(std::string token);  // the token exactly as written
  static Value string(std::string text);
  static Value array(std::vector<Value> items);
  static Value object(std::vector<Member> members);

  Type type() const noexcept { return type_; }
  bool is_null() const noexcept { return type_ == Type::null; }
  bool is_bool() const noexcept { return type_ == Type::boolean; }
  bool is_number() const noexcept { return type_ == Type::number; }
  bool is_string() const noexcept { return type_ == Type::string; }
  bool is_array() const noexcept { return type_ == Type::array; }
  bool is_object() const noexcept { return type_ == Type::object; }

  bool as_bool() const noexcept { return bool_; }
  // Numbers: the token; an integer token has no fraction and no exponent.
  const std::string& token() const noexcept { return text_; }
  bool is_integer_token() const noexcept;
  const std::string& as_string() const noexcept { return text_; }
  const std::vector<Value>& items() const noexcept { return items_; }
  const std::vector<Member>& members() const noexcept { return members_; }

  // The value of the last member named key (a parsed command argument holds each key once,
  // the last occurrence), or nullptr; nullptr too when this is no object.
  const Value* find(std::string_view key) const noexcept;

  // For a value made by parse: the byte offset in the text just past the value's last byte.
  size_t end_offset() const noexcept { return end_; }

 private:
  friend class detail::TreeBuilder;
  Type type_ = Type::null;
  bool bool_ = false;
  std::string text_;
  std::vector<Value> items_;
  std::vector<Member> members_;
  size_t end_ = 0;
};

struct ParseError {
  std::string message;  // "{what went wrong} at line {} column {}"
  size_t line = 0;      // 1-based
  size_t column = 0;    // bytes read on that line
};

// The deepest nesting of arrays and objects that parse accepts; deeper input is refused so
// that hostile text cannot exhaust the stack of the readers that walk the tree.
inline constexpr size_t max_depth = 128;

// Parses one JSON text (nothing but white space may follow the value). Nesting deeper than
// max_depth and a leading UTF-8 byte-order mark are errors; strings hold valid UTF-8.
Result<Value, ParseError> parse(std::string_view text);

// JSON writer. Compact by default (no white space at all); with an indent, the pretty layout:
// every member and element on a line of its own, indent spaces per level, "key": value, and
// the closing bracket on its own line under the line that opened it.
// Records are written in the order their members are written, integers of every width in
// decimal, texts escaped only where JSON requires (bytes that are not valid UTF-8 become
// U+FFFD), f32 with the fewest digits that read back as the same f32, non-finite as null.
class Writer {
 public:
  Writer() = default;
  explicit Writer(int indent) : indent_(indent) {}

  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view name);
  Writer& string(std::string_view text);
  Writer& boolean(bool b);
  Writer& null();
  Writer& integer(int64_t v);
  Writer& unsigned_integer(uint64_t v);
  Writer& u128(uint128 v);
  Writer& f32(float v);
  Writer& raw(std::string_view json_text);  // an already written JSON value, copied as it is
  template <class T>
  Writer& optional_string(const std::optional<T>& v) {
    return v ? string(*v) : null();
  }
  template <class T>
  Writer& optional_unsigned(const std::optional<T>& v) {
    return v ? unsigned_integer(static_cast<uint64_t>(*v)) : null();
  }

  const std::string& str() const noexcept { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  void open(char bracket);
  void close(char bracket);
  void new_line(size_t depth);
  std::string out_;
  std::vector<bool> first_;  // per open container: no member written yet
  bool after_key_ = false;
  int indent_ = 0;
};

// A JSON string literal for text (quotes included), escaped as the writer does.
std::string quote(std::string_view text);
// The f32 text of the writer: 0.85, 2.0, 30.0, 0.000001, 1e+13, 1.5e-7, -0.0; non-finite
// values as "null".
std::string f32_text(float v);

}  // namespace kiv::json
