// The batch events' names and their JSON on the way to the host.
#include "backend/batch_events.hpp"

#include <string>

namespace kiv::desktop::backend {

const std::array<std::string_view, 4>& batch_event_names() {
  static constexpr std::array<std::string_view, 4> names = {"batch:item-start", "batch:item-done",
                                                            "batch:progress", "batch:done"};
  return names;
}

template <class Record>
void BatchEventSink::send(BatchEvent event, const Record& record) const {
  try {
    send_json(event, to_json(record));
  } catch (...) {
    // An event that cannot be written is dropped; the batch goes on.
  }
}

void BatchEventSink::send_json(BatchEvent event, const std::string& json) const {
  try {
    host_(std::string(batch_event_names()[static_cast<size_t>(event)]), json);
  } catch (...) {
    // An event that cannot be sent is dropped; the batch goes on.
  }
}

void BatchEventSink::item_start(const BatchItemEvent& event) const {
  send(BatchEvent::item_start, event);
}
void BatchEventSink::item_done(const BatchItemEvent& event) const {
  send(BatchEvent::item_done, event);
}
void BatchEventSink::progress(const BatchProgress& progress) const {
  send(BatchEvent::progress, progress);
}
void BatchEventSink::done(const std::string& summary_json) const {
  send_json(BatchEvent::done, summary_json);
}

}  // namespace kiv::desktop::backend
