// The generic engine of the option records' JSON forms: the three sources, the error texts, the
// readers of numbers, booleans, texts and enumerations, and the record reader and writer driven
// by one table of fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "json/wire_names.hpp"
#include "kiv/json.hpp"
#include "kiv/json_records.hpp"
#include "kiv/result.hpp"

namespace kiv::json::detail {

// Where a value comes from. Command arguments and the members buffered from a batch input
// are parsed values: each key counts once (its last occurrence) and keys are visited in
// ascending byte order. Preset files are read in text order and a repeated member fails.
enum class Source : uint8_t { argument, batch, text };

struct Failure {
  std::string message;
  size_t at = 0;  // where reading stopped: an offset in the parsed text
};

// What a member reader gives: the failure, or no value on success (so truthy means failed).
using MaybeFailure = std::optional<Failure>;

template <class T>
using Read = Result<T, Failure>;

// Where an offset of a text falls: lines count from 1, columns in bytes from 0 after the last
// line break before it; an offset past the end counts as the end. Parse errors and preset-file
// errors both end with " at line L column C" of it.
struct TextPosition {
  size_t line = 1;
  size_t column = 0;
};
TextPosition position_in(std::string_view text, size_t offset);
std::string at_position(TextPosition position);

// How a value is described in "invalid type" and "invalid value": null, boolean `true`,
// integer `8`, floating point `800.0`, string "a", sequence, map.
std::string describe(const Value& v);

Failure invalid_type(const Value& v, std::string_view expected);
Failure invalid_value(const Value& v, std::string_view expected);
Failure invalid_length(size_t length, std::string_view expected, size_t at);
Failure missing_field(std::string_view name, size_t at);
Failure duplicate_field(std::string_view name, size_t at);
Failure unknown_variant(std::string_view given, std::span<const std::string_view> names, size_t at);

// "1 element in sequence", "3 elements in sequence".
std::string in_sequence(size_t count);
// "one of `a`, `b`, `c`".
std::string one_of(std::span<const std::string_view> names);
// An array longer than its record: the text of each source.
Failure too_long(const Value& array, size_t members, Source source);

// The members of an object in the order the source visits them.
std::vector<const Member*> visit_order(const Value& object, Source source);

// Scalar readers. Each leaves out untouched on failure.
MaybeFailure read_u8(const Value& v, uint8_t& out, Source);
MaybeFailure read_u32(const Value& v, uint32_t& out, Source);
MaybeFailure read_i32(const Value& v, int32_t& out, Source);
MaybeFailure read_f32(const Value& v, float& out, Source);
MaybeFailure read_bool(const Value& v, bool& out, Source);
MaybeFailure read_text(const Value& v, std::string& out, Source);  // expected "a string"
MaybeFailure read_path(const Value& v, std::string& out, Source);  // expected "path string"

// An optional member: null holds no value, anything else is read by F.
template <class T, MaybeFailure (*F)(const Value&, T&, Source)>
MaybeFailure read_optional(const Value& v, std::optional<T>& out, Source source) {
  if (v.is_null()) {
    out.reset();
    return std::nullopt;
  }
  T value{};
  if (MaybeFailure failure = F(v, value, source)) return failure;
  out = std::move(value);
  return std::nullopt;
}

// An enumeration without data by its table of wire names: a string, or a one-key object
// whose value is null. Gives the position of the name.
Read<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names,
                               Source source);

template <class E>
MaybeFailure read_enum(const Value& v, E& out, Source source) {
  Read<size_t> r = read_unit_variant(v, wire_names<E>, source);
  if (!r) return std::move(r).error();
  out = static_cast<E>(*r);
  return std::nullopt;
}

// The tag of an enumeration with data ("kind", or an array's first element): the variant's
// wire name; in the batch input also its position.
Read<size_t> read_tag(const Value& v, std::span<const std::string_view> names, Source source);

// What an absent member does: fail, take the declared default (the record's initial value),
// or hold no value in an object while it must stand in an array (an optional member
// without a declared default).
enum class Need : uint8_t { required, defaulted, optional };

// One member of a record: its key (its JSON name and its writer, none in a record that is only
// ever read), what its absence does and its reader. A record is written with its keys in table
// order.
template <class R>
struct Field : Key<R> {
  Need need;
  MaybeFailure (*read)(const Value&, R&, Source);
};

template <class R>
struct Record {
  std::string_view expected;  // "struct Preset"
  std::span<const Field<R>> fields;
  bool variant = false;  // a variant of an enumeration with data
};

inline std::string short_array_text(std::string_view expected, size_t members) {
  return std::string(expected) + " with " + std::to_string(members) +
         (members == 1 ? " element" : " elements");
}

// Reads the members given (in visiting order) into rec; then the absent members by rule.
template <class R>
MaybeFailure read_members(const std::vector<const Member*>& members, R& rec, const Record<R>& info,
                          Source source, size_t end_at) {
  std::vector<bool> seen(info.fields.size(), false);
  for (const Member* m : members) {
    size_t i = 0;
    while (i < info.fields.size() && info.fields[i].name != m->first) ++i;
    if (i == info.fields.size()) continue;  // no member of ours: passed over unread
    if (seen[i]) return duplicate_field(info.fields[i].name, m->second.end_offset());
    seen[i] = true;
    if (MaybeFailure failure = info.fields[i].read(m->second, rec, source)) return failure;
  }
  for (size_t i = 0; i < info.fields.size(); ++i) {
    if (!seen[i] && info.fields[i].need == Need::required) {
      return missing_field(info.fields[i].name, end_at);
    }
  }
  return std::nullopt;
}

// Reads items[from..] as the members by position.
template <class R>
MaybeFailure read_positions(const Value& array, size_t from, R& rec, const Record<R>& info,
                            Source source) {
  const auto& items = array.items();
  size_t count = items.size() - from;
  size_t n = info.fields.size();
  for (size_t i = 0; i < n && i < count; ++i) {
    if (MaybeFailure failure = info.fields[i].read(items[from + i], rec, source)) return failure;
  }
  for (size_t i = count; i < n; ++i) {
    if (info.fields[i].need != Need::defaulted) {
      return invalid_length(i, short_array_text(info.expected, n), array.end_offset());
    }
  }
  if (count > n) {
    // The variants of an enumeration with data fail alike in every source.
    if (info.variant) return invalid_length(count, in_sequence(n), array.end_offset());
    return too_long(array, n, source);
  }
  return std::nullopt;
}

template <class R>
Read<R> read_record(const Value& v, const Record<R>& info, Source source, R rec = R{}) {
  MaybeFailure failure;
  if (v.is_object()) {
    failure = read_members(visit_order(v, source), rec, info, source, v.end_offset());
  } else if (v.is_array()) {
    failure = read_positions(v, 0, rec, info, source);
  } else {
    failure = invalid_type(v, info.expected);
  }
  if (failure) return std::move(*failure);
  return rec;
}

// An enumeration with data whose variants are records of R; set_kind stores the variant.
template <class R>
struct Tagged {
  std::string_view expected;  // "internally tagged enum ResizeMode"
  std::span<const std::string_view> names;
  std::span<const Record<R>> variants;
  void (*set_kind)(R&, size_t);
  size_t (*kind_of)(const R&);
};

template <class R>
Read<R> read_tagged(const Value& v, const Tagged<R>& info, Source source) {
  R rec{};
  if (v.is_object()) {
    // The tag first, wherever it stands; the members of its variant afterwards.
    std::vector<const Member*> members = visit_order(v, source);
    std::optional<size_t> tag;
    for (const Member* m : members) {
      if (m->first != "kind") continue;
      if (tag) return duplicate_field("kind", m->second.end_offset());
      Read<size_t> t = read_tag(m->second, info.names, source);
      if (!t) return std::move(t).error();
      tag = *t;
    }
    if (!tag) return missing_field("kind", v.end_offset());
    info.set_kind(rec, *tag);
    if (MaybeFailure failure =
            read_members(members, rec, info.variants[*tag], source, v.end_offset())) {
      return std::move(*failure);
    }
    return rec;
  }
  if (v.is_array()) {
    if (v.items().empty()) return missing_field("kind", v.end_offset());
    Read<size_t> t = read_tag(v.items()[0], info.names, source);
    if (!t) return std::move(t).error();
    info.set_kind(rec, *t);
    if (MaybeFailure failure = read_positions(v, 1, rec, info.variants[*t], source))
      return std::move(*failure);
    return rec;
  }
  return invalid_type(v, info.expected);
}

template <class R>
void write_record(Writer& w, const R& rec, const Record<R>& info) {
  write_object<R>(w, rec, info.fields);
}

// An enumeration with data: "kind" first, then the members of its variant.
template <class R>
void write_tagged(Writer& w, const R& rec, const Tagged<R>& info) {
  size_t kind = info.kind_of(rec);
  w.begin_object().key("kind").string(info.names[kind]);
  write_keys<R>(w, rec, info.variants[kind].fields);
  w.end_object();
}

}  // namespace kiv::json::detail
