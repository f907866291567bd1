// The JSON forms of the option records, each declared once as a table of fields that both
// reads and writes it.
#include "json/option_records.hpp"

#include <array>
#include <string>
#include <type_traits>
#include <vector>

#include "kiv/option_readers.hpp"

namespace kiv::json {

// The option records' own writers, beside the shared ones of kiv/json_records.hpp: the
// enumerations by their wire names, the records by their tables below.
template <class E>
requires std::is_enum_v<E>
void put(Writer& w, E e) { w.string(detail::wire_name(e)); }
// Declared here and defined at the end of this file, once the tables they write from exist.
void put(Writer& w, const ResizeMode& m);
void put(Writer& w, const ResizeOptions& r);
void put(Writer& w, const ColorAdjust& c);
void put(Writer& w, const TextWatermark& t);
void put(Writer& w, const ImageWatermark& i);
void put(Writer& w, const Effects& e);
void put(Writer& w, const SaveOptions& s);

}  // namespace kiv::json

namespace kiv::json::detail {
namespace {

// One row of a record's table: the member's key (its JSON name, the C++ name, and its writer),
// what its absence does and the reader of its value.
// clang-format off
#define KIV_FIELD(R, member, need, reader) \
  Field<R>{KIV_KEY(R, member), Need::need, \
           [](const Value& v, R& r, Source s) { return reader(v, r.member, s); }}
// A row of a record that is only ever read.
#define KIV_READ_FIELD(R, member, need, reader) \
  Field<R>{{#member}, Need::need, \
           [](const Value& v, R& r, Source s) { return reader(v, r.member, s); }}
// clang-format on

// Adapts a reader of a whole record to a member reader.
template <class T, Read<T> (*F)(const Value&, Source)>
MaybeFailure into(const Value& v, T& out, Source source) {
  // Reads the whole record with F and moves it into the member. On failure the member is left
  // untouched and the failure is passed on.
  Read<T> r = F(v, source);
  if (!r) return std::move(r).error();
  out = std::move(r).value();
  return std::nullopt;
}

// ResizeMode: one record per variant, tagged by "kind".
const Field<ResizeMode> px_fields[] = {KIV_FIELD(ResizeMode, px, required, read_u32)};
// Scale's only member is a required f32 factor.
const Field<ResizeMode> factor_fields[] = {KIV_FIELD(ResizeMode, factor, required, read_f32)};
const Field<ResizeMode> box_fields[] = {KIV_FIELD(ResizeMode, width, required, read_u32),
                                        KIV_FIELD(ResizeMode, height, required, read_u32)};
// Rows follow ResizeKind's order, because the tag index is cast to ResizeKind on reading and kind
// is cast back to an index on writing. The static_assert below checks the count but not the order.
const Record<ResizeMode> mode_variants[] = {
    {"struct variant ResizeMode::Width", px_fields, true},
    {"struct variant ResizeMode::Height", px_fields, true},
    {"struct variant ResizeMode::LongestEdge", px_fields, true},
    {"struct variant ResizeMode::ShortestEdge", px_fields, true},
    {"struct variant ResizeMode::Scale", factor_fields, true},
    {"struct variant ResizeMode::Exact", box_fields, true},
    {"struct variant ResizeMode::Fit", box_fields, true},
    {"struct variant ResizeMode::Fill", box_fields, true},
};
static_assert(std::size(mode_variants) == name_count<ResizeKind>);
// The tag's names come from ResizeKind's wire names. The first lambda stores a matched tag's index
// as kind. The second picks the variant row when writing.
const Tagged<ResizeMode> mode_form = {
    "internally tagged enum ResizeMode", wire_names<ResizeKind>, mode_variants,
    [](ResizeMode& m, size_t i) { m.kind = static_cast<ResizeKind>(i); },
    [](const ResizeMode& m) { return static_cast<size_t>(m.kind); }};

// Gives read_resize_mode the member-reader signature that a field row needs.
MaybeFailure read_mode_member(const Value& v, ResizeMode& out, Source s) {
  return into<ResizeMode, read_resize_mode>(v, out, s);
}

// Rows are in the order the keys are written. Only mode is marked required.
const Field<ResizeOptions> resize_fields[] = {
    KIV_FIELD(ResizeOptions, mode, required, read_mode_member),
    KIV_FIELD(ResizeOptions, filter, defaulted, read_enum<ResizeFilter>),
    KIV_FIELD(ResizeOptions, no_upscale, defaulted, read_bool),
};
const Record<ResizeOptions> resize_form = {"struct ResizeOptions", resize_fields};

const Field<ColorAdjust> color_fields[] = {
    KIV_FIELD(ColorAdjust, brightness, defaulted, read_i32),
    KIV_FIELD(ColorAdjust, contrast, defaulted, read_i32),
    KIV_FIELD(ColorAdjust, saturation, defaulted, read_i32),
    KIV_FIELD(ColorAdjust, sharpen, defaulted, read_u32),
};
const Record<ColorAdjust> color_form = {"struct ColorAdjust", color_fields};

// The colour of a text watermark: exactly three u8, red, green, blue.
MaybeFailure read_rgb(const Value& v, std::array<uint8_t, 3>& out, Source source) {
  constexpr std::string_view expected = "an array of length 3";
  // Anything other than an array is rejected before its elements are looked at.
  if (!v.is_array()) return invalid_type(v, expected);
  const auto& items = v.items();
  std::array<uint8_t, 3> rgb{};
  // Elements are read before the length is checked, so [1, 300] reports 300's error rather than
  // the missing third element.
  for (size_t i = 0; i < 3 && i < items.size(); ++i) {
    if (MaybeFailure failure = read_u8(items[i], rgb[i], source)) return failure;
  }
  // [1, 2] fails at the array's end offset. [1, 2, 3, 4] fails as too long. out is assigned only
  // when exactly three u8 were read.
  if (items.size() < 3) return invalid_length(items.size(), expected, v.end_offset());
  if (items.size() > 3) return too_long(v, 3, source);
  out = rgb;
  return std::nullopt;
}

const Field<TextWatermark> text_watermark_fields[] = {
    KIV_FIELD(TextWatermark, text, required, read_text),
    KIV_FIELD(TextWatermark, font_size_pct, required, read_f32),
    KIV_FIELD(TextWatermark, position, required, read_enum<WatermarkPosition>),
    KIV_FIELD(TextWatermark, opacity, required, read_f32),
    KIV_FIELD(TextWatermark, padding, required, read_u32),
    KIV_FIELD(TextWatermark, color, defaulted, read_rgb),
    KIV_FIELD(TextWatermark, shadow, defaulted, read_bool),
    KIV_FIELD(TextWatermark, tile, defaulted, read_bool),
};
const Record<TextWatermark> text_watermark_form = {"struct TextWatermark", text_watermark_fields};

const Field<ImageWatermark> image_watermark_fields[] = {
    KIV_FIELD(ImageWatermark, path, required, read_path),
    KIV_FIELD(ImageWatermark, scale_pct, required, read_f32),
    KIV_FIELD(ImageWatermark, position, required, read_enum<WatermarkPosition>),
    KIV_FIELD(ImageWatermark, opacity, required, read_f32),
    KIV_FIELD(ImageWatermark, padding, required, read_u32),
};
const Record<ImageWatermark> image_watermark_form = {"struct ImageWatermark",
                                                     image_watermark_fields};

// Named functions, so they can be passed to into<> as template arguments.
Read<ColorAdjust> read_color(const Value& v, Source s) { return read_record(v, color_form, s); }
Read<TextWatermark> read_text_watermark(const Value& v, Source s) {
  return read_record(v, text_watermark_form, s);
}
Read<ImageWatermark> read_image_watermark(const Value& v, Source s) {
  return read_record(v, image_watermark_form, s);
}

// Nullable members go through read_optional, with the inner reader applied to the value.
const Field<Effects> effects_fields[] = {
    KIV_FIELD(Effects, color, defaulted, (into<ColorAdjust, read_color>)),
    KIV_FIELD(Effects, round_radius, defaulted, (read_optional<uint32_t, read_u32>)),
    KIV_FIELD(Effects, text_watermark, defaulted,
              (read_optional<TextWatermark, into<TextWatermark, read_text_watermark>>)),
    KIV_FIELD(Effects, image_watermark, defaulted,
              (read_optional<ImageWatermark, into<ImageWatermark, read_image_watermark>>)),
};
const Record<Effects> effects_form = {"struct Effects", effects_fields};

// quality declares no default: it may be absent from an object, but must stand in an array.
const Field<SaveOptions> save_fields[] = {
    KIV_FIELD(SaveOptions, format, defaulted,
              (read_optional<OutputFormat, read_enum<OutputFormat>>)),
    KIV_FIELD(SaveOptions, quality, optional, (read_optional<uint8_t, read_u8>)),
    KIV_FIELD(SaveOptions, png_compression, defaulted, (read_optional<uint8_t, read_u8>)),
    KIV_FIELD(SaveOptions, target_size_kb, defaulted, (read_optional<uint32_t, read_u32>)),
};
const Record<SaveOptions> save_form = {"struct SaveOptions", save_fields};

// Read-only rows. The same table serves read_pipeline and the pipeline half of read_batch_input.
const Field<PipelineOptions> pipeline_fields[] = {
    KIV_READ_FIELD(PipelineOptions, resize, required, (into<ResizeOptions, read_resize_options>)),
    KIV_READ_FIELD(PipelineOptions, effects, defaulted, (into<Effects, read_effects>)),
    KIV_READ_FIELD(PipelineOptions, save, defaulted, (into<SaveOptions, read_save_options>)),
    KIV_READ_FIELD(PipelineOptions, auto_orient, defaulted, read_bool),
    KIV_READ_FIELD(PipelineOptions, rotate, defaulted, read_enum<Rotation>),
};
const Record<PipelineOptions> pipeline_form = {"struct PipelineOptions", pipeline_fields};

// The rows' order is the key order write_preset produces.
const Field<Preset> preset_fields[] = {
    KIV_FIELD(Preset, name, required, read_text),
    KIV_FIELD(Preset, description, defaulted, (read_optional<std::string, read_text>)),
    KIV_FIELD(Preset, resize, required, (into<ResizeOptions, read_resize_options>)),
    KIV_FIELD(Preset, effects, defaulted, (into<Effects, read_effects>)),
    KIV_FIELD(Preset, save, defaulted, (into<SaveOptions, read_save_options>)),
};
const Record<Preset> preset_form = {"struct Preset", preset_fields};

// NamingMode: tagged by "kind" like ResizeMode; two variants without fields.
const Field<NamingMode> numbered_fields[] = {
    KIV_READ_FIELD(NamingMode, prefix, required, read_text),
    KIV_READ_FIELD(NamingMode, start, required, read_u32),
    KIV_READ_FIELD(NamingMode, padding, required, read_u32),
};
// KeepOriginal and Suffix have empty tables, so for them only the tag is read.
const Record<NamingMode> naming_variants[] = {
    {"struct variant NamingMode::KeepOriginal", {}, true},
    {"struct variant NamingMode::Suffix", {}, true},
    {"struct variant NamingMode::Numbered", numbered_fields, true},
};
static_assert(std::size(naming_variants) == name_count<NamingKind>);
// Built the same way as mode_form, with NamingKind's wire names.
const Tagged<NamingMode> naming_form = {
    "internally tagged enum NamingMode", wire_names<NamingKind>, naming_variants,
    [](NamingMode& m, size_t i) { m.kind = static_cast<NamingKind>(i); },
    [](const NamingMode& m) { return static_cast<size_t>(m.kind); }};

MaybeFailure read_naming(const Value& v, NamingMode& out, Source s) {
  // Unwraps the tagged read into the member, as into does for plain records.
  Read<NamingMode> r = read_tagged(v, naming_form, s);
  if (!r) return std::move(r).error();
  out = std::move(r).value();
  return std::nullopt;
}

MaybeFailure read_files(const Value& v, std::vector<std::string>& out, Source source) {
  // Anything other than an array is rejected as "a sequence".
  if (!v.is_array()) return invalid_type(v, "a sequence");
  std::vector<std::string> files;
  files.reserve(v.items().size());
  for (const Value& item : v.items()) {
    std::string path;
    // The first item that fails stops the read. out keeps its old value unless every path was
    // read.
    if (MaybeFailure failure = read_path(item, path, source)) return failure;
    files.push_back(std::move(path));
  }
  out = std::move(files);
  return std::nullopt;
}

// The batch input's own members; every other member belongs to its pipeline, whose members
// stand at the same level.
const Field<BatchInput> batch_fields[] = {
    KIV_READ_FIELD(BatchInput, files, required, read_files),
    KIV_READ_FIELD(BatchInput, output_dir, defaulted, (read_optional<std::string, read_path>)),
    KIV_READ_FIELD(BatchInput, suffix, defaulted, (read_optional<std::string, read_text>)),
    KIV_READ_FIELD(BatchInput, naming, defaulted, read_naming),
    KIV_READ_FIELD(BatchInput, conflict, defaulted, read_enum<ConflictPolicy>),
};
const Record<BatchInput> batch_form = {"struct BatchInput", batch_fields};

// A linear scan of the five batch keys. Any key that does not match is routed to the pipeline.
bool is_batch_field(std::string_view key) {
  for (const Field<BatchInput>& f : batch_fields) {
    if (f.name == key) return true;
  }
  return false;
}

#undef KIV_FIELD
#undef KIV_READ_FIELD

}  // namespace

Read<PipelineOptions> read_pipeline(const Value& v, Source s) {
  return read_record(v, pipeline_form, s);
}
Read<ResizeOptions> read_resize_options(const Value& v, Source s) {
  return read_record(v, resize_form, s);
}
Read<ResizeMode> read_resize_mode(const Value& v, Source s) { return read_tagged(v, mode_form, s); }
Read<Effects> read_effects(const Value& v, Source s) { return read_record(v, effects_form, s); }
Read<SaveOptions> read_save_options(const Value& v, Source s) {
  return read_record(v, save_form, s);
}
Read<Preset> read_preset(const Value& v, Source s) { return read_record(v, preset_form, s); }

Read<BatchInput> read_batch_input(const Value& v) {
  // A non-object is rejected before any member is sorted.
  if (!v.is_object()) return invalid_type(v, "struct BatchInput");
  // The argument is a parsed value: keys once each, in ascending byte order. The record's
  // own keys are read as met; the rest wait, buffered, for the pipeline's reader.
  std::vector<const Member*> own_members;
  std::vector<const Member*> pipeline_members;
  // Each member lands in exactly one of the two lists, in visit order.
  for (const Member* m : visit_order(v, Source::argument)) {
    (is_batch_field(m->first) ? own_members : pipeline_members).push_back(m);
  }
  BatchInput input;
  // The batch's own members are read first, so their failure is reported before any pipeline
  // failure.
  if (MaybeFailure failure =
          read_members(own_members, input, batch_form, Source::argument, v.end_offset())) {
    return std::move(*failure);
  }
  PipelineOptions pipeline;
  // Pipeline members are read with Source::batch, not Source::argument. Both reads get the
  // object's end offset.
  if (MaybeFailure failure =
          read_members(pipeline_members, pipeline, pipeline_form, Source::batch, v.end_offset())) {
    return std::move(*failure);
  }
  // The pipeline is attached only after both reads succeed.
  input.pipeline = std::move(pipeline);
  return input;
}

// Writes through preset_form, the same table that read_preset uses.
void write_preset(Writer& w, const Preset& p) { write_record(w, p, preset_form); }

}  // namespace kiv::json::detail

namespace kiv::json {

// Writers for the records, each using the table its reader uses.
void put(Writer& w, const ResizeMode& m) { detail::write_tagged(w, m, detail::mode_form); }
void put(Writer& w, const ResizeOptions& r) { detail::write_record(w, r, detail::resize_form); }
void put(Writer& w, const ColorAdjust& c) { detail::write_record(w, c, detail::color_form); }
void put(Writer& w, const TextWatermark& t) {
  detail::write_record(w, t, detail::text_watermark_form);
}
void put(Writer& w, const ImageWatermark& i) {
  detail::write_record(w, i, detail::image_watermark_form);
}
void put(Writer& w, const Effects& e) { detail::write_record(w, e, detail::effects_form); }
void put(Writer& w, const SaveOptions& s) { detail::write_record(w, s, detail::save_form); }

}  // namespace kiv::json

namespace kiv {
namespace {

// Keeps only the failure's message and drops its offset.
ReadError plain(json::detail::Failure f) { return ReadError{std::move(f.message)}; }

}  // namespace

// Argument failures carry no position, unlike those from preset_from_text.
ReadResult<PipelineOptions> pipeline_argument(const json::Value& value) {
  auto r = json::detail::read_pipeline(value, json::detail::Source::argument);
  if (!r) return plain(std::move(r).error());
  return std::move(r).value();
}

ReadResult<BatchInput> batch_input_argument(const json::Value& value) {
  auto r = json::detail::read_batch_input(value);
  if (!r) return plain(std::move(r).error());
  return std::move(r).value();
}

ReadResult<Preset> preset_argument(const json::Value& value) {
  auto r = json::detail::read_preset(value, json::detail::Source::argument);
  if (!r) return plain(std::move(r).error());
  return std::move(r).value();
}

// Returns OutputFormat's wire names through the instance below.
std::span<const std::string_view> output_format_names() {
  return option_wire_names<OutputFormat>();
}

// The template is defined here, so callers elsewhere can use only the enumerations explicitly
// instantiated below.
template <class E>
std::span<const std::string_view> option_wire_names() {
  return json::detail::wire_names<E>;
}

template std::span<const std::string_view> option_wire_names<ResizeKind>();
template std::span<const std::string_view> option_wire_names<ResizeFilter>();
template std::span<const std::string_view> option_wire_names<Rotation>();
template std::span<const std::string_view> option_wire_names<WatermarkPosition>();
template std::span<const std::string_view> option_wire_names<NamingKind>();
template std::span<const std::string_view> option_wire_names<ConflictPolicy>();
template std::span<const std::string_view> option_wire_names<OutputFormat>();

// A parse failure returns the parser's own message. A read failure gets the position of its offset
// within text appended.
ReadResult<Preset> preset_from_text(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return ReadError{std::move(parsed).error().message};
  auto r = json::detail::read_preset(*parsed, json::detail::Source::text);
  if (r) return std::move(r).value();
  json::detail::Failure f = std::move(r).error();
  return ReadError{f.message + json::detail::at_position(json::detail::position_in(text, f.at))};
}

}  // namespace kiv

namespace kiv {
namespace {

// Runs a member reader into a value-initialised T and returns it, or the failure's message.
template <class T>
ReadResult<T> scalar(const json::Value& value,
                     json::detail::MaybeFailure (*read)(const json::Value&, T&,
                                                        json::detail::Source)) {
  T out{};
  if (auto failure = read(value, out, json::detail::Source::argument)) {
    return ReadError{failure->message};
  }
  return out;
}

}  // namespace

ReadResult<std::string> text_argument(const json::Value& value) {
  return scalar<std::string>(value, json::detail::read_text);
}

// A non-array is rejected as "a sequence". Otherwise the first item that is not text stops the
// list and returns that item's error.
ReadResult<std::vector<std::string>> text_list_argument(const json::Value& value) {
  if (!value.is_array()) return ReadError{json::detail::invalid_type(value, "a sequence").message};
  std::vector<std::string> out;
  out.reserve(value.items().size());
  for (const json::Value& item : value.items()) {
    auto text = text_argument(item);
    if (!text) return std::move(text).error();
    out.push_back(std::move(text).value());
  }
  return out;
}

ReadResult<bool> bool_argument(const json::Value& value) {
  return scalar<bool>(value, json::detail::read_bool);
}

ReadResult<uint32_t> u32_argument(const json::Value& value) {
  return scalar<uint32_t>(value, json::detail::read_u32);
}

}  // namespace kiv
