// Argument decoding of the commands.
#include "backend/arguments.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace kiv::desktop {

namespace {

// The shortest text that reads back as the same double, with ".0" added to whole values.
std::string float_text(const std::string& token) {
  double v = std::strtod(token.c_str(), nullptr);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, ec == std::errc() ? end : buf);
  if (std::isfinite(v) && s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string describe_value(const json::Value& value) {
  switch (value.type()) {
    case json::Type::null: return "null";
    case json::Type::boolean: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case json::Type::number:
      if (value.is_integer_token()) return "integer `" + value.token() + "`";
      return "floating point `" + float_text(value.token()) + "`";
    case json::Type::string: return "string " + quoted(value.as_string());
    case json::Type::array: return "sequence";
    case json::Type::object: return "map";
  }
  return "null";
}

const json::Value* Arguments::lookup(std::string_view key) const {
  if (object_.type() != json::Type::object) return nullptr;
  return object_.find(key);
}

ArgumentError Arguments::missing(std::string_view key) const {
  return fail(key, "missing required key " + std::string(key));
}

ArgumentError Arguments::fail(std::string_view key, const std::string& message) const {
  return {"invalid args `" + std::string(key) + "` for command `" + std::string(command_) +
          "`: " + message};
}

ArgResult<std::string> Arguments::text(std::string_view key) const {
  const json::Value* v = lookup(key);
  if (v == nullptr) return missing(key);
  if (v->type() != json::Type::string) {
    return fail(key, "invalid type: " + describe_value(*v) + ", expected a string");
  }
  return v->as_string();
}

ArgResult<bool> Arguments::boolean(std::string_view key) const {
  const json::Value* v = lookup(key);
  if (v == nullptr) return missing(key);
  if (v->type() != json::Type::boolean) {
    return fail(key, "invalid type: " + describe_value(*v) + ", expected a boolean");
  }
  return v->as_bool();
}

ArgResult<uint32_t> Arguments::u32(std::string_view key) const {
  const json::Value* v = lookup(key);
  if (v == nullptr) return missing(key);
  if (v->type() != json::Type::number || !v->is_integer_token()) {
    return fail(key, "invalid type: " + describe_value(*v) + ", expected u32");
  }
  const std::string& t = v->token();
  uint32_t out = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  if (ec != std::errc() || end != t.data() + t.size()) {
    return fail(key, "invalid value: integer `" + t + "`, expected u32");
  }
  return out;
}

ArgResult<std::vector<std::string>> Arguments::text_list(std::string_view key) const {
  const json::Value* v = lookup(key);
  if (v == nullptr) return missing(key);
  if (v->type() != json::Type::array) {
    return fail(key, "invalid type: " + describe_value(*v) + ", expected a sequence");
  }
  std::vector<std::string> out;
  out.reserve(v->items().size());
  for (const auto& item : v->items()) {
    if (item.type() != json::Type::string) {
      return fail(key, "invalid type: " + describe_value(item) + ", expected a string");
    }
    out.push_back(item.as_string());
  }
  return out;
}

}  // namespace kiv::desktop
