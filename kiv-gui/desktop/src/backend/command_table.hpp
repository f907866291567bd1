// The command table: every command by name, the lane it runs on and its body with its arguments
// (private to the backend).
#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "backend/arguments.hpp"
#include "backend/commands.hpp"
#include "backend/source_images.hpp"
#include "kiv/desktop/backend.hpp"
#include "kiv/desktop/platform.hpp"

namespace kiv::desktop::backend {

// What a command body may use besides its arguments: the platform services and the decoded
// preview sources of this backend.
struct CommandEnv : Platform {
  SourceImages* sources = nullptr;
};

// A synchronous command: decodes its arguments and runs its body.
using CommandRun = std::function<Answer(const Arguments&, const CommandEnv&)>;
// A command that answers later, from a task of its own.
using AsyncCommandBody = void (*)(json::Value args, Responder responder, EventSink events,
                                  std::function<void()> on_finished);

// Which lane a synchronous command runs on: reading commands side by side (those that come by
// the folder after the others), commands that change files or settings one at a time in call
// order. The asynchronous command runs in its own task, on none of them.
enum class Access { reads, reads_in_numbers, writes };

// What a command takes and does: the keys of its arguments in decoding order (the UI's contract
// is generated from them) and, for every command but the asynchronous one, its body.
struct CommandBody {
  CommandRun run;
  std::vector<std::string_view> keys;
};

struct Command {
  std::string_view name;
  Access access;  // not read for the asynchronous command
  CommandBody body;
  AsyncCommandBody async = nullptr;  // resize_batch only
};

// Every command, in the order command_names() lists them.
const std::vector<Command>& command_table();

}  // namespace kiv::desktop::backend
