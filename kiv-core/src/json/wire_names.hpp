// The wire names of every enumeration of the option records: one table per enumeration, each
// row an enumerator and its name, used both to read and to write.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "kiv/formats.hpp"
#include "kiv/options.hpp"

namespace kiv::json::detail {

template <class E>
using WireName = std::pair<E, std::string_view>;

template <class E>
struct Names;

template <>
struct Names<ResizeFilter> {
  using E = ResizeFilter;
  static constexpr WireName<E> table[] = {
      {E::nearest, "nearest"},         {E::bilinear, "bilinear"}, {E::hamming, "hamming"},
      {E::catmull_rom, "catmull-rom"}, {E::mitchell, "mitchell"}, {E::lanczos3, "lanczos3"},
  };
};

template <>
struct Names<Rotation> {
  using E = Rotation;
  static constexpr WireName<E> table[] = {
      {E::none, "none"},   {E::cw90, "cw90"},     {E::cw180, "cw180"},
      {E::cw270, "cw270"}, {E::flip_h, "flip-h"}, {E::flip_v, "flip-v"},
  };
};

// The names of the format table's rows, then keeporiginal.
template <>
struct Names<OutputFormat> {
  using E = OutputFormat;
  static constexpr auto table = [] {
    std::array<WireName<E>, kFormatTable.size() + 1> out{};
    for (size_t i = 0; i < kFormatTable.size(); ++i) {
      out[i] = {kFormatTable[i].encoder, kFormatTable[i].name};
    }
    out.back() = {E::keeporiginal, "keeporiginal"};
    return out;
  }();
};

template <>
struct Names<WatermarkPosition> {
  using E = WatermarkPosition;
  static constexpr WireName<E> table[] = {
      {E::top_left, "top-left"},
      {E::top_center, "top-center"},
      {E::top_right, "top-right"},
      {E::center_left, "center-left"},
      {E::center, "center"},
      {E::center_right, "center-right"},
      {E::bottom_left, "bottom-left"},
      {E::bottom_center, "bottom-center"},
      {E::bottom_right, "bottom-right"},
  };
};

template <>
struct Names<ConflictPolicy> {
  using E = ConflictPolicy;
  static constexpr WireName<E> table[] = {
      {E::overwrite, "overwrite"},
      {E::skip, "skip"},
      {E::append_number, "append-number"},
  };
};

template <>
struct Names<ResizeKind> {
  using E = ResizeKind;
  static constexpr WireName<E> table[] = {
      {E::width, "width"},
      {E::height, "height"},
      {E::longest_edge, "longest-edge"},
      {E::shortest_edge, "shortest-edge"},
      {E::scale, "scale"},
      {E::exact, "exact"},
      {E::fit, "fit"},
      {E::fill, "fill"},
  };
};

template <>
struct Names<NamingKind> {
  using E = NamingKind;
  static constexpr WireName<E> table[] = {
      {E::keep_original, "keep-original"},
      {E::suffix, "suffix"},
      {E::numbered, "numbered"},
  };
};

template <class E>
constexpr size_t name_count = std::size(Names<E>::table);

// Row i names the enumerator of value i: a name is found by the enumerator's value and an
// enumerator by the name's row.
template <class E>
constexpr bool rows_in_enum_order() {
  for (size_t i = 0; i < name_count<E>; ++i) {
    if (static_cast<size_t>(Names<E>::table[i].first) != i) return false;
  }
  return true;
}

static_assert(rows_in_enum_order<ResizeFilter>());
static_assert(rows_in_enum_order<Rotation>());
static_assert(rows_in_enum_order<OutputFormat>());
static_assert(rows_in_enum_order<WatermarkPosition>());
static_assert(rows_in_enum_order<ConflictPolicy>());
static_assert(rows_in_enum_order<ResizeKind>());
static_assert(rows_in_enum_order<NamingKind>());

// The names alone, in row order: what the readers match and list in their error texts.
template <class E>
inline constexpr std::array<std::string_view, name_count<E>> wire_names = [] {
  std::array<std::string_view, name_count<E>> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = Names<E>::table[i].second;
  return out;
}();

template <class E>
constexpr std::string_view wire_name(E e) {
  return Names<E>::table[static_cast<size_t>(e)].second;
}

}  // namespace kiv::json::detail
