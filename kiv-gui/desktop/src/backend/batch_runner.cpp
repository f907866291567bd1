// resize_batch: the whole list converted on the data-parallel pool, with three events per
// processed file, "batch:done" after the last, and the summary as the answer.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>

#include "backend/answer_records.hpp"
#include "backend/arguments.hpp"
#include "backend/batch_arena.hpp"
#include "backend/batch_events.hpp"
#include "backend/batch_hooks.hpp"
#include "backend/commands.hpp"
#include "backend/largest_first.hpp"
#include "backend/memory_gate.hpp"
#include "kiv/batch.hpp"
#include "kiv/decode.hpp"
#include "kiv/encode.hpp"
#include "kiv/option_readers.hpp"
#include "kiv/paths.hpp"
#include "kiv/pipeline.hpp"

namespace kiv::desktop::backend {

namespace fs = std::filesystem;

std::optional<std::string> batch_root_dir(const std::vector<std::string>& files) {
  if (files.empty()) return std::nullopt;
  auto folder = paths::parent(files.front());
  if (!folder) return std::nullopt;
  for (size_t i = 1; i < files.size(); ++i) {
    while (!paths::lies_under(files[i], *folder)) {
      auto up = paths::parent(*folder);
      // The root (whose parent is none) ends the climb, so inputs outside it cannot loop.
      if (!up || up->empty()) return folder;
      folder = std::move(up);
    }
  }
  return folder;
}

namespace {

std::atomic<uint64_t> next_task_number{1};
std::atomic<const detail::BatchHooks*> batch_hooks{nullptr};

using HeaderSize = std::optional<ImageHeader>;

// What an item counts against the batch's memory: its estimated peak from its header's size, at
// most one item's budget (beyond it the run fails before allocating). A file whose header
// cannot be read fails in its decoder at once and takes little.
uint64_t item_footprint(const HeaderSize& size, const PResult<OutputFormat>& format,
                        const PipelineOptions& options, uint64_t budget) {
  constexpr uint64_t kUnreadableHeaderBytes = 16ull << 20;
  if (!size) return std::min(kUnreadableHeaderBytes, budget);
  return std::min(estimate_header_footprint(*size, options, format, budget).bytes, budget);
}

enum class ItemState : uint8_t { processed, failed, skipped };
struct Outcome {
  ItemState state = ItemState::skipped;
  std::string error;
};

struct BatchRun {
  const BatchInput& batch;
  const BatchEventSink events;
  BatchOutputs& outputs;
  // One item's budget and the batch's, read from the machine once per batch.
  const uint64_t budget;
  MemoryGate memory;
  std::atomic<uint64_t> counter{0};
  std::vector<Outcome> outcomes;
  std::vector<HeaderSize> header_sizes;

  BatchRun(const BatchInput& b, const EventSink& e, BatchOutputs& o)
      : batch(b),
        events(e),
        outputs(o),
        budget(item_memory_budget()),
        memory(budget),
        outcomes(b.files.size()),
        header_sizes(b.files.size()) {}

  // Reads an item's header, once, before the item starts (the memory gate admits by it later),
  // and gives what the item is expected to cost: its decoded RGBA size, or the file's size when
  // the header cannot be read. A header slow to read holds only the worker reading it.
  uint64_t read_header(size_t position) {
    const std::string& input = batch.files[position];
    try {
      if (const detail::BatchHooks* hooks = batch_hooks.load(std::memory_order_acquire);
          hooks != nullptr && hooks->before_header) {
        hooks->before_header(input);
      }
      header_sizes[position] = read_image_header(input);
    } catch (...) {
      // A header that cannot be read never ends the batch: the item fails on its own.
      header_sizes[position].reset();
    }
    // A header may claim more than 64 bits of bytes; such an item sorts first, and its decoder
    // refuses it at once.
    const HeaderSize& header = header_sizes[position];
    return header ? image_byte_size(header->width, header->height, PixelLayout::rgba8)
                        .value_or(UINT64_MAX)
                  : file_size_or_zero(input);
  }

  void item(size_t position) {
    const std::string& input = batch.files[position];
    const uint64_t total = batch.files.size();
    Outcome& out = outcomes[position];
    auto choice = outputs.claim(position);
    if (choice.skip) {
      out.state = ItemState::skipped;  // nothing is processed and no event names it
      return;
    }
    // The item's format, resolved once for its estimate and its run.
    const PResult<OutputFormat> format = resolve_output_format(batch.pipeline.save, choice.path);
    // An item starts once its estimated memory fits beside the items in flight.
    std::optional<GatePass> pass;
    if (!choice.error)
      pass.emplace(memory, item_footprint(header_sizes[position], format, batch.pipeline, budget));
    const uint64_t input_bytes = file_size_or_zero(input);
    const uint64_t number = counter.fetch_add(1) + 1;
    BatchItemEvent event{input,       number,       total,       "running",
                         input_bytes, std::nullopt, choice.path, std::nullopt};
    events.item_start(event);

    std::optional<std::string> error;
    if (choice.error) error = pipeline_error_message(*choice.error);
    bool taken_meanwhile = false;
    uint64_t output_bytes = 0;
    if (!error) {
      try {
        // The file is made in memory and published under the batch's collision policy; the
        // input is read through the folder the claim holds.
        auto make_folder = [&](const std::string&) { return outputs.make_folder(choice); };
        if (auto bytes =
                render_one(choice.input, choice.path, format, batch.pipeline, budget, make_folder);
            !bytes) {
          error = pipeline_error_message(bytes.error());
        } else if (auto published = outputs.publish(position, choice, *bytes); !published) {
          error = pipeline_error_message(published.error());
        } else {
          choice.path = published->path;
          event.output_path = published->path;
          taken_meanwhile = published->skipped;
          output_bytes = bytes->size();  // what was published, byte for byte
        }
      } catch (...) {
        error = stray_command_error();
      }
    }
    pass.reset();
    if (taken_meanwhile) {
      // Skip, and the name was taken while the item ran: nothing was written. The item already
      // announced itself, so its report says so.
      event.status = "skipped";
      out.state = ItemState::skipped;
    } else if (error) {
      event.status = "failed";
      event.error = error;
      out.state = ItemState::failed;
      out.error = *error;
    } else {
      event.status = "done";
      event.output_bytes = output_bytes;
      out.state = ItemState::processed;
    }
    events.item_done(event);
    events.progress(BatchProgress{number, total, input});
  }
};

void run_batch(const json::Value& args, const Responder& responder, const EventSink& events) {
  Arguments arguments("resize_batch", args);
  auto input = arguments.record(kBatchInputKey, batch_input_argument);
  if (!input) {
    responder.reject(std::move(input).error().text);
    return;
  }
  // An empty output folder names no folder: the outputs go beside their inputs.
  if (input->output_dir && input->output_dir->empty()) input->output_dir.reset();
  const BatchInput& batch = *input;
  const auto start = std::chrono::steady_clock::now();
  // Absolute, normal inputs: a ".." or a relative input beside absolute ones never takes an
  // output out of output_dir.
  std::vector<std::string> inputs;
  inputs.reserve(batch.files.size());
  for (const auto& f : batch.files) inputs.push_back(absolute_normal_path(f));
  std::string root;
  if (auto r = batch_root_dir(inputs)) {
    root = *r;
  } else {
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    if (!ec) root = cwd.string();
  }

  BatchSummary summary;
  BatchOutputs outputs(batch, std::move(inputs), root);
  BatchRun run(batch, events, outputs);
  // The largest items start first, so the longest never run alone at the end; headers are read
  // as the items start.
  run_largest_first(
      batch.files.size(), [&](size_t i) { return run.read_header(i); },
      [&](size_t i) {
        try {
          run.item(i);
        } catch (...) {
          // An item never ends the batch; what could throw here is only an allocation while
          // reporting, and the item then counts as failed.
          run.outcomes[i] = {ItemState::failed, stray_command_error()};
        }
      });
  for (size_t i = 0; i < run.outcomes.size(); ++i) {
    const Outcome& o = run.outcomes[i];
    if (o.state == ItemState::processed) {
      ++summary.processed;
    } else if (o.state == ItemState::failed) {
      summary.errors.emplace_back(batch.files[i], o.error);
    }
  }
  summary.failed = summary.errors.size();
  const uint64_t total = batch.files.size();
  summary.skipped = total - std::min(total, summary.processed + summary.failed);
  summary.elapsed_ms = elapsed_ms_since(start);
  // The answer is written first: a summary that cannot be written ends the task with no
  // "batch:done".
  std::string answer = to_json(summary);
  run.events.done(answer);
  responder.resolve(std::move(answer));
}

// The answer of a batch task that did not finish normally, ended by the exception stray.
std::string panicked_text(uint64_t task_number, const std::exception_ptr& stray) {
  std::string text = "task " + std::to_string(task_number) + " panicked";
  if (auto message = stray_exception_message(stray))
    text += " with message " + json::quote(*message);
  return text;
}

void reject_quietly(const Responder& responder, const std::string& text) {
  try {
    responder.reject(text);
  } catch (...) {
    // A responder that cannot take the answer either leaves the call unanswered.
  }
}

}  // namespace

namespace detail {
void set_batch_hooks(const BatchHooks* hooks) {
  batch_hooks.store(hooks, std::memory_order_release);
}
}  // namespace detail

void spawn_resize_batch(json::Value args, Responder responder, EventSink events,
                        std::function<void()> on_finished) {
  const uint64_t task_number = next_task_number.fetch_add(1);
  try {
    std::thread([task_number, args = std::move(args), responder, events, on_finished] {
      // Whatever escapes the batch answers the call as a failed task (no "batch:done"), and
      // the batch always counts as finished, so the backend's shutdown never waits forever.
      try {
        // On the batch's own arena, below the window's priority.
        run_in_batch_arena([&] { run_batch(args, responder, events); });
      } catch (...) {
        reject_quietly(responder, panicked_text(task_number, std::current_exception()));
      }
      on_finished();
    }).detach();
  } catch (const std::exception&) {
    responder.reject(panicked_text(task_number, std::current_exception()));
    on_finished();
  }
}

}  // namespace kiv::desktop::backend
