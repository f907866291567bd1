// The batch's four events, declared once: their names on the wire and a typed sink through
// which the runner sends them, writing each record's JSON for the host (private to the backend).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "backend/answer_records.hpp"
#include "kiv/desktop/backend.hpp"

namespace kiv::desktop::backend {

enum class BatchEvent : uint8_t { item_start, item_done, progress, done };

// "batch:item-start", "batch:item-done", "batch:progress", "batch:done", in BatchEvent's order.
const std::array<std::string_view, 4>& batch_event_names();

// The runner's side of the host's EventSink. An event that cannot be written or that the host
// cannot take (its sink throws) is dropped and the batch goes on. Called from the pool's
// threads, as the sink is.
class BatchEventSink {
 public:
  explicit BatchEventSink(const EventSink& host) : host_(host) {}

  void item_start(const BatchItemEvent& event) const;
  void item_done(const BatchItemEvent& event) const;
  void progress(const BatchProgress& progress) const;
  // The summary as the batch's answer already wrote it.
  void done(const std::string& summary_json) const;

 private:
  template <class Record>
  void send(BatchEvent event, const Record& record) const;
  void send_json(BatchEvent event, const std::string& json) const;

  const EventSink& host_;
};

}  // namespace kiv::desktop::backend
