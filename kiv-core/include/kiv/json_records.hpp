// The key-table writer of JSON records: a record is declared once as a table of its keys, each
// key's value written by the put overload of its member's type. The library's option records
// and the desktop's answer records and event payloads are written with it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kiv/json.hpp"

namespace kiv::json {

// The writers of the members' values, chosen by the member's type: integers in decimal, f32 as
// f32_text, texts escaped, sequences and pairs as arrays, an optional without a value as null.
// A record type of its own gets an overload in this namespace; the Writer argument lets every
// put find it, those of optional and sequences included.
inline void put(Writer& w, bool v) { w.boolean(v); }
inline void put(Writer& w, uint8_t v) { w.unsigned_integer(v); }
inline void put(Writer& w, uint32_t v) { w.unsigned_integer(v); }
inline void put(Writer& w, uint64_t v) { w.unsigned_integer(v); }
inline void put(Writer& w, int32_t v) { w.integer(v); }
inline void put(Writer& w, uint128 v) { w.u128(v); }
inline void put(Writer& w, float v) { w.f32(v); }
inline void put(Writer& w, const std::string& v) { w.string(v); }
template <class T, size_t N>
void put(Writer& w, const std::array<T, N>& items) {
  w.begin_array();
  for (const T& item : items) put(w, item);
  w.end_array();
}
template <class T>
void put(Writer& w, const std::vector<T>& items) {
  w.begin_array();
  for (const T& item : items) put(w, item);
  w.end_array();
}
template <class A, class B>
void put(Writer& w, const std::pair<A, B>& pair) {
  w.begin_array();
  put(w, pair.first);
  put(w, pair.second);
  w.end_array();
}
template <class T>
void put(Writer& w, const std::optional<T>& v) {
  if (v) {
    put(w, *v);
  } else {
    w.null();
  }
}

// One key of a record R: its name (the member's C++ name), the writer of its value, and
// whether it is written (always, where `written` is none).
template <class R>
struct Key {
  std::string_view name;
  void (*write)(Writer&, const R&) = nullptr;
  bool (*written)(const R&) = nullptr;
};

// Writes the keys of rec in table order; `keys` holds Key<R> rows (or rows made from one).
template <class R, class Keys>
void write_keys(Writer& w, const R& rec, const Keys& keys) {
  for (const Key<R>& k : keys) {
    if (k.written && !k.written(rec)) continue;
    w.key(k.name);
    k.write(w, rec);
  }
}

// Writes rec as an object of its keys, in table order.
template <class R, class Keys>
void write_object(Writer& w, const R& rec, const Keys& keys) {
  w.begin_object();
  write_keys<R>(w, rec, keys);
  w.end_object();
}

}  // namespace kiv::json

// The row of a member that is always written.
// clang-format off
#define KIV_KEY(R, member) \
  ::kiv::json::Key<R>{#member, [](::kiv::json::Writer& w, const R& r) { put(w, r.member); }}
// An optional member whose key is left out when it holds no value.
#define KIV_KEY_IF_SET(R, member) \
  ::kiv::json::Key<R>{#member, [](::kiv::json::Writer& w, const R& r) { put(w, *r.member); }, \
                      [](const R& r) { return r.member.has_value(); }}
// clang-format on
