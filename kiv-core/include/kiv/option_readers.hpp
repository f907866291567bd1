// Readers of the option records from parsed JSON values and from preset file text.
#pragma once

#include <string>
#include <string_view>

#include "kiv/json.hpp"
#include "kiv/options.hpp"
#include "kiv/result.hpp"

namespace kiv {

// A reading error: one line of text made from the reading rules' templates, such as
// "missing field `resize`" or "invalid type: null, expected a boolean".
struct ReadError {
  std::string message;
};

template <class T>
using ReadResult = Result<T, ReadError>;

// The argument "pipeline" of preview_pipeline, resize_one and resize_one_with_stats.
ReadResult<PipelineOptions> pipeline_argument(const json::Value& value);
// The argument "input" of resize_batch.
ReadResult<BatchInput> batch_input_argument(const json::Value& value);
// The argument "preset" of save_user_preset.
ReadResult<Preset> preset_argument(const json::Value& value);
// The text of a user preset file; the error reads "{} at line {} column {}".
ReadResult<Preset> preset_from_text(std::string_view text);

}  // namespace kiv
