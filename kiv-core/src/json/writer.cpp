// The JSON writer: compact or pretty layout, escapes only where JSON requires them.
#include <cstdint>
#include <string>
#include <string_view>

#include "json/number_text.hpp"
#include "kiv/json.hpp"
#include "kiv/utf8.hpp"

namespace kiv::json {
namespace {

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < text.size();) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      LossyStep step = lossy_utf8_step(text, i);
      if (step.valid) {
        out.append(text.substr(i, step.length));
      } else {
        out += "\xef\xbf\xbd";  // U+FFFD
      }
      i += step.length;
      continue;
    }
    // clang-format off
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += hex[c >> 4];
          out += hex[c & 0xf];
        } else {
          out += static_cast<char>(c);
        }
    }
    // clang-format on
    ++i;
  }
  out += '"';
}

// Digits come out least significant first and are inserted at the front, so 120 builds "0", "20",
// "120". Zero needs its own case because the loop would leave the string empty.
std::string u128_text(uint128 v) {
  if (v == 0) return "0";
  std::string s;
  while (v > 0) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
    v /= 10;
  }
  return s;
}

}  // namespace

std::string quote(std::string_view text) {
  std::string out;
  append_quoted(out, text);
  return out;
}

std::string f32_text(float v) { return detail::f32_text(v); }

void Writer::new_line(size_t depth) {
  out_ += '\n';
  out_.append(depth * static_cast<size_t>(indent_), ' ');
}

// A value right after a key gets no separator. With no container open, nothing is written.
// Otherwise every element but the first gets a comma, and in pretty mode a new line indented by
// depth times indent_, so two spaces at depth 2 gives four.
void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (first_.empty()) return;
  if (!first_.back()) out_ += ',';
  first_.back() = false;
  if (indent_ > 0) new_line(first_.size());
}

void Writer::open(char bracket) {
  before_value();
  out_ += bracket;
  first_.push_back(true);
}

// The depth is popped before the new line, so the closing bracket lines up with its parent. An
// empty container stays on one line as {} or [].
void Writer::close(char bracket) {
  bool empty = first_.empty() || first_.back();
  if (!first_.empty()) first_.pop_back();
  if (indent_ > 0 && !empty) new_line(first_.size());
  out_ += bracket;
}

Writer& Writer::begin_object() {
  open('{');
  return *this;
}
Writer& Writer::end_object() {
  close('}');
  return *this;
}
Writer& Writer::begin_array() {
  open('[');
  return *this;
}
Writer& Writer::end_array() {
  close(']');
  return *this;
}

// Keys pass through before_value like values; after_key_ then stops the value that follows from
// adding a comma.
Writer& Writer::key(std::string_view name) {
  before_value();
  append_quoted(out_, name);
  out_ += indent_ > 0 ? ": " : ":";
  after_key_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  before_value();
  append_quoted(out_, text);
  return *this;
}

Writer& Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::integer(int64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

Writer& Writer::unsigned_integer(uint64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

Writer& Writer::u128(uint128 v) {
  before_value();
  out_ += u128_text(v);
  return *this;
}

Writer& Writer::f32(float v) {
  before_value();
  out_ += detail::f32_text(v);
  return *this;
}

// The text goes in unchecked, but separators still apply.
Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_.append(json_text);
  return *this;
}

}  // namespace kiv::json
