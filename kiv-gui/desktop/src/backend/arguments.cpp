// Argument decoding of the commands: lookup by key and the texts naming the key and the command.
#include "backend/arguments.hpp"

namespace kiv::desktop::backend {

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

}  // namespace kiv::desktop::backend
