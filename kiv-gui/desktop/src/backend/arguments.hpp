// Decoding a command's arguments from its JSON argument object, with texts that name the key
// and the command (private to the backend).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/json.hpp"
#include "kiv/option_readers.hpp"
#include "kiv/result.hpp"

namespace kiv::desktop::backend {

// A text naming the key and the command.
using ArgumentError = TextError;
template <class T>
using ArgResult = Result<T, ArgumentError>;

class Arguments {
 public:
  Arguments(std::string_view command, const json::Value& object)
      : command_(command), object_(object) {}

  ArgResult<std::string> text(std::string_view key) const { return record(key, text_argument); }
  ArgResult<bool> boolean(std::string_view key) const { return record(key, bool_argument); }
  ArgResult<uint32_t> u32(std::string_view key) const { return record(key, u32_argument); }
  ArgResult<std::vector<std::string>> text_list(std::string_view key) const {
    return record(key, text_list_argument);
  }
  // The argument read by one of the readers of the option records or plain types.
  template <class T>
  ArgResult<T> record(std::string_view key, ReadResult<T> (*reader)(const json::Value&)) const {
    const json::Value* v = lookup(key);
    if (v == nullptr) return missing(key);
    auto r = reader(*v);
    if (!r) return fail(key, std::move(r).error().text);
    return std::move(r).value();
  }

 private:
  const json::Value* lookup(std::string_view key) const;
  ArgumentError missing(std::string_view key) const;
  ArgumentError fail(std::string_view key, const std::string& message) const;

  std::string_view command_;
  const json::Value& object_;
};

}  // namespace kiv::desktop::backend
