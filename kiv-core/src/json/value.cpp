// The JSON value tree and the text parser built on nlohmann's SAX interface.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/reading.hpp"
#include "kiv/json.hpp"

namespace kiv::json {

Value Value::boolean(bool b) {
  Value v;
  v.type_ = Type::boolean;
  v.bool_ = b;
  return v;
}

Value Value::number(std::string token) {
  Value v;
  v.type_ = Type::number;
  v.text_ = std::move(token);
  return v;
}

Value Value::string(std::string text) {
  Value v;
  v.type_ = Type::string;
  v.text_ = std::move(text);
  return v;
}

Value Value::array(std::vector<Value> items) {
  Value v;
  v.type_ = Type::array;
  v.items_ = std::move(items);
  return v;
}

Value Value::object(std::vector<Member> members) {
  Value v;
  v.type_ = Type::object;
  v.members_ = std::move(members);
  return v;
}

bool Value::is_integer_token() const noexcept {
  return type_ == Type::number && text_.find_first_of(".eE") == std::string::npos;
}

const Value* Value::find(std::string_view key) const noexcept {
  for (auto it = members_.rbegin(); it != members_.rend(); ++it) {
    if (it->first == key) return &it->second;
  }
  return nullptr;
}

namespace detail {

// Builds the tree from the SAX events. nlohmann reports integers only as values, so the
// builder walks the text beside the tokenizer: every event stands for the next token of the
// text (separators skipped), which yields each number's token as written and the offset
// where each value ends.
class TreeBuilder {
 public:
  using Json = nlohmann::json;

  explicit TreeBuilder(std::string_view text) : text_(text) {}

  bool null() { return scalar(Value(), scan_fixed(4)); }
  bool boolean(bool b) { return scalar(Value::boolean(b), scan_fixed(b ? 4 : 5)); }
  bool number_integer(Json::number_integer_t) { return number(); }
  bool number_unsigned(Json::number_unsigned_t) { return number(); }
  bool number_float(Json::number_float_t, const std::string&) { return number(); }
  bool string(std::string& s) {
    scan_string();
    return scalar(Value::string(std::move(s)), cursor_);
  }
  bool binary(Json::binary_t&) { return false; }  // never produced by the text parser

  bool start_object(std::size_t) { return open(Type::object); }
  bool key(std::string& k) {
    scan_string();
    stack_.back().keys.push_back(std::move(k));
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(Type::array); }
  bool end_array() { return close(); }

  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) {
    // "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error ..."
    std::string what = ex.what();
    if (auto p = what.find("] "); p != std::string::npos) what.erase(0, p + 2);
    if (what.rfind("parse error", 0) == 0) {
      if (auto p = what.find(": "); p != std::string::npos) what.erase(0, p + 2);
    }
    fail(std::move(what), position);
    return false;
  }

  bool failed() const { return error_.has_value(); }
  ParseError take_error() { return std::move(*error_); }
  Value take_root() { return std::move(root_); }

  // Records an error of our own, or a mismatch between the tokenizer and the walk (which
  // would be a fault here, reported rather than trusted).
  void fail(std::string what, size_t offset) {
    if (error_) return;
    const detail::TextPosition at = detail::position_in(text_, offset);
    error_ = ParseError{what + detail::at_position(at), at.line, at.column};
  }

 private:
  struct Frame {
    Value value;
    std::vector<std::string> keys;  // objects: the keys of the members, in text order
  };

  void skip_separators() {
    while (cursor_ < text_.size()) {
      char c = text_[cursor_];
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':') {
        ++cursor_;
      } else {
        break;
      }
    }
  }

  size_t scan_fixed(size_t length) {
    skip_separators();
    cursor_ = std::min(text_.size(), cursor_ + length);
    return cursor_;
  }

  void scan_string() {
    skip_separators();
    if (cursor_ < text_.size()) ++cursor_;  // the opening quote
    while (cursor_ < text_.size()) {
      char c = text_[cursor_++];
      if (c == '\\') {
        ++cursor_;
      } else if (c == '"') {
        break;
      }
    }
    cursor_ = std::min(cursor_, text_.size());
  }

  bool number() {
    skip_separators();
    size_t start = cursor_;
    while (cursor_ < text_.size()) {
      char c = text_[cursor_];
      if ((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E') {
        ++cursor_;
      } else {
        break;
      }
    }
    return scalar(Value::number(std::string(text_.substr(start, cursor_ - start))), cursor_);
  }

  bool scalar(Value v, size_t end) {
    v.end_ = end;
    return place(std::move(v));
  }

  bool place(Value v) {
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& top = stack_.back();
    if (top.value.type_ == Type::object) {
      if (top.keys.size() != top.value.members_.size() + 1) {
        fail("malformed object", cursor_);
        return false;
      }
      top.value.members_.emplace_back(std::move(top.keys.back()), std::move(v));
    } else {
      top.value.items_.push_back(std::move(v));
    }
    return true;
  }

  bool open(Type type) {
    skip_separators();
    ++cursor_;
    if (stack_.size() >= max_depth) {
      fail("recursion limit exceeded", cursor_);
      return false;
    }
    Frame frame;
    frame.value.type_ = type;
    stack_.push_back(std::move(frame));
    return true;
  }

  bool close() {
    skip_separators();
    ++cursor_;
    if (stack_.empty()) {
      fail("malformed text", cursor_);
      return false;
    }
    Value v = std::move(stack_.back().value);
    stack_.pop_back();
    v.end_ = cursor_;
    return place(std::move(v));
  }

  std::string_view text_;
  size_t cursor_ = 0;
  std::vector<Frame> stack_;
  Value root_;
  std::optional<ParseError> error_;
};

}  // namespace detail

Result<Value, ParseError> parse(std::string_view text) {
  detail::TreeBuilder builder(text);
  // nlohmann skips a byte-order mark silently; a file that starts with one is not ours.
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xef &&
      static_cast<unsigned char>(text[1]) == 0xbb && static_cast<unsigned char>(text[2]) == 0xbf) {
    builder.fail("byte-order mark before the value", 0);
    return builder.take_error();
  }
  bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                      nlohmann::json::input_format_t::json, true, false);
  if (!ok || builder.failed()) {
    if (!builder.failed()) builder.fail("malformed text", text.size());
    return builder.take_error();
  }
  return builder.take_root();
}

}  // namespace kiv::json
