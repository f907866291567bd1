// The readers of every option record, for each source, and the writer of a Preset (private to
// the library).
#pragma once

#include "json/reading.hpp"
#include "kiv/options.hpp"

namespace kiv::json::detail {

Read<PipelineOptions> read_pipeline(const Value& v, Source source);
Read<ResizeOptions> read_resize_options(const Value& v, Source source);
Read<ResizeMode> read_resize_mode(const Value& v, Source source);
Read<Effects> read_effects(const Value& v, Source source);
Read<SaveOptions> read_save_options(const Value& v, Source source);
Read<Preset> read_preset(const Value& v, Source source);
Read<BatchInput> read_batch_input(const Value& v);

// A Preset as an object, its keys in the order of its table of fields.
void write_preset(Writer& w, const Preset& p);

}  // namespace kiv::json::detail
