// The wire names of every enumeration of the option records: one table per enumeration,
// used both to read and to write.
#pragma once

#include <cstddef>
#include <string_view>

#include "kiv/options.hpp"

namespace kiv::json::detail {

template <class E>
struct Names;

template <>
struct Names<ResizeFilter> {
  static constexpr std::string_view wire[] = {"nearest",     "bilinear", "hamming",
                                              "catmull-rom", "mitchell", "lanczos3"};
};

template <>
struct Names<Rotation> {
  static constexpr std::string_view wire[] = {"none", "cw90", "cw180", "cw270", "flip-h", "flip-v"};
};

template <>
struct Names<OutputFormat> {
  static constexpr std::string_view wire[] = {"jpeg", "png",  "webp",        "bmp",
                                              "gif",  "tiff", "keeporiginal"};
};

template <>
struct Names<WatermarkPosition> {
  static constexpr std::string_view wire[] = {"top-left",    "top-center",    "top-right",
                                              "center-left", "center",        "center-right",
                                              "bottom-left", "bottom-center", "bottom-right"};
};

template <>
struct Names<ConflictPolicy> {
  static constexpr std::string_view wire[] = {"overwrite", "skip", "append-number"};
};

template <>
struct Names<ResizeKind> {
  static constexpr std::string_view wire[] = {"width", "height", "longest-edge", "shortest-edge",
                                              "scale", "exact",  "fit",          "fill"};
};

template <>
struct Names<NamingKind> {
  static constexpr std::string_view wire[] = {"keep-original", "suffix", "numbered"};
};

template <class E>
constexpr size_t name_count = std::size(Names<E>::wire);

template <class E>
constexpr std::string_view wire_name(E e) {
  return Names<E>::wire[static_cast<size_t>(e)];
}

}  // namespace kiv::json::detail
