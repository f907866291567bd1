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

namespace kiv::desktop {

struct ArgumentError {
  std::string text;
};
template <class T>
using ArgResult = Result<T, ArgumentError>;

class Arguments {
 public:
  Arguments(std::string_view command, const json::Value& object)
      : command_(command), object_(object) {}

  ArgResult<std::string> text(std::string_view key) const;
  ArgResult<bool> boolean(std::string_view key) const;
  ArgResult<uint32_t> u32(std::string_view key) const;
  ArgResult<std::vector<std::string>> text_list(std::string_view key) const;
  // A record read by one of the option readers.
  template <class T>
  ArgResult<T> record(std::string_view key, ReadResult<T> (*reader)(const json::Value&)) const {
    const json::Value* v = lookup(key);
    if (v == nullptr) return missing(key);
    auto r = reader(*v);
    if (!r) return fail(key, std::move(r).error().message);
    return std::move(r).value();
  }

 private:
  const json::Value* lookup(std::string_view key) const;
  ArgumentError missing(std::string_view key) const;
  ArgumentError fail(std::string_view key, const std::string& message) const;

  std::string_view command_;
  const json::Value& object_;
};

// Describes a JSON value as the reading errors do: null, boolean `true`, integer `5`,
// floating point `1.5`, string "x", sequence, map.
std::string describe_value(const json::Value& value);

}  // namespace kiv::desktop
