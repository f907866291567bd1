// The JSON value tree, the text parser, and the compact writer used for answers and events.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiv/result.hpp"

namespace kiv::json {

enum class Type : uint8_t { null, boolean, number, string, array, object };

class Value;
using Member = std::pair<std::string, Value>;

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
  bool as_bool() const noexcept { return bool_; }
  // Numbers: the token; an integer token has no fraction and no exponent.
  const std::string& token() const noexcept { return text_; }
  bool is_integer_token() const noexcept;
  const std::string& as_string() const noexcept { return text_; }
  const std::vector<Value>& items() const noexcept { return items_; }
  const std::vector<Member>& members() const noexcept { return members_; }

  // The value of the last member named key (a parsed command argument holds each key once,
  // the last occurrence), or nullptr.
  const Value* find(std::string_view key) const noexcept;

 private:
  Type type_ = Type::null;
  bool bool_ = false;
  std::string text_;
  std::vector<Value> items_;
  std::vector<Member> members_;
};

struct ParseError {
  std::string message;  // "... at line {} column {}"
  size_t line = 0;
  size_t column = 0;
};

// Parses one JSON text. Nesting deeper than 128 levels and a leading byte-order mark are errors.
Result<Value, ParseError> parse(std::string_view text);

// Compact JSON writer: records in the order their members are written, integers of every width
// in decimal, texts escaped only where JSON requires (bytes that are not valid UTF-8 become
// U+FFFD), f32 with the fewest digits that read back as the same f32, non-finite as null.
class Writer {
 public:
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
  Writer& u128(unsigned __int128 v);
  Writer& f32(float v);
  Writer& raw(std::string_view json_text);  // an already written JSON value
  template <class T>
  Writer& optional_string(const std::optional<T>& v) { return v ? string(*v) : null(); }

  const std::string& str() const noexcept { return out_; }
  std::string take() { return std::move(out_); }

 private:
  void before_value();
  std::string out_;
  std::vector<bool> first_;  // per open container: no member written yet
  bool after_key_ = false;
};

// A JSON string literal for text (quotes included), escaped as the writer does.
std::string quote(std::string_view text);
// The f32 text of the writer: 0.85, 2.0, 30.0, 1e+13, 1.5e-7, -0.0; non-finite as "null".
std::string f32_text(float v);

}  // namespace kiv::json
