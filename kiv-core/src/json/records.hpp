// The readers of every option record, for each source (private to the library).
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

}  // namespace kiv::json::detail
