// The bodies of the commands, each taking its decoded arguments and giving one answer
// (private to the backend).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/desktop/backend.hpp"
#include "kiv/error.hpp"
#include "kiv/options.hpp"
#include "kiv/result.hpp"

namespace kiv::desktop::backend {

class SourceImages;

using CommandError = TextError;
// The answer of a command: its JSON text, or its error text.
using Answer = Result<std::string, CommandError>;

// The error text of a command, or of a batch item, whose work ended by an exception; call it
// only inside the catch block that took it. The exception is an `Other` error of its text.
inline std::string stray_command_error() {
  return pipeline_error_message(
      PipelineError::other(stray_exception_text(std::current_exception())));
}

Answer ping_core();
Answer make_files(const std::vector<std::string>& paths);
Answer scan_folder(const std::string& path, bool recursive);
Answer make_thumbnail(const std::string& path, uint32_t max_edge);
// The source comes from `sources`, decoded only when it holds no image of the unchanged file.
Answer preview_pipeline(const std::string& path, const PipelineOptions& pipeline, uint32_t max_edge,
                        SourceImages& sources);
Answer resize_one(const std::string& path, const std::string& output,
                  const PipelineOptions& pipeline);
Answer resize_one_with_stats(const std::string& path, const std::string& output,
                             const PipelineOptions& pipeline);

// The key of the batch's one argument, its BatchInput.
inline constexpr std::string_view kBatchInputKey = "input";

// Starts the batch on its own thread and returns at once; the responder is answered from there.
// `on_finished` runs after the answer.
void spawn_resize_batch(json::Value args, Responder responder, EventSink events,
                        std::function<void()> on_finished);

// The deepest folder that holds every file, compared component by component.
std::optional<std::string> batch_root_dir(const std::vector<std::string>& files);

}  // namespace kiv::desktop::backend
