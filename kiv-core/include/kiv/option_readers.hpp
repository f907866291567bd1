// Readers of the option records from parsed JSON values and from preset file text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/json.hpp"
#include "kiv/options.hpp"
#include "kiv/result.hpp"

namespace kiv {

// A reading error: one line of text made from the reading rules' templates, such as
// "missing field `resize`" or "invalid type: null, expected a boolean".
using ReadError = TextError;

template <class T>
using ReadResult = Result<T, ReadError>;

// Readers of a parsed command argument. The value may hold repeated keys (it comes from a
// JSON text): every object is read as a parsed argument is, each key once with its last
// value and the keys in ascending byte order. Each gives the whole record or the first error.

// The argument "pipeline" of preview_pipeline, resize_one and resize_one_with_stats.
ReadResult<PipelineOptions> pipeline_argument(const json::Value& value);
// The argument "input" of resize_batch.
ReadResult<BatchInput> batch_input_argument(const json::Value& value);
// The argument "preset" of save_user_preset.
ReadResult<Preset> preset_argument(const json::Value& value);

// The plain argument types: a JSON string ("invalid type: {}, expected a string"), a JSON
// array of strings ("... expected a sequence"), true or false ("... expected a boolean"), an
// integer 0..4294967295 ("invalid value: integer `-1`, expected u32" and the like).
ReadResult<std::string> text_argument(const json::Value& value);
ReadResult<std::vector<std::string>> text_list_argument(const json::Value& value);
ReadResult<bool> bool_argument(const json::Value& value);
ReadResult<uint32_t> u32_argument(const json::Value& value);

// The names the readers take for the output formats ("jpeg", ..., "keeporiginal"), in
// OutputFormat's order.
std::span<const std::string_view> output_format_names();

// The wire names of one enumeration of the option records (ResizeKind, ResizeFilter, Rotation,
// WatermarkPosition, NamingKind, ConflictPolicy, OutputFormat), in the enumeration's order: what
// the readers take and the writer writes.
template <class E>
std::span<const std::string_view> option_wire_names();

// The text of a user preset file: read in text order, a repeated member fails ("duplicate
// field `{}`"), a leading byte-order mark or anything after the object fails; the error
// reads "{} at line {} column {}".
ReadResult<Preset> preset_from_text(std::string_view text);

}  // namespace kiv
