// The image formats, one row each: every name the library gives a format, which of its codecs
// reads and writes it, and how it is aimed at a file size. Decoding by extension, the folder
// scan, the output format of an output path, the extension a batch output gets, the format's name
// in the save options and target-size encoding (with its memory estimate) are all read from this
// one table. Adding a format is one row here (with its Decoder and OutputFormat enumerators, in
// the row's place) plus its decoder and encoder: the decoder's entry in decode/formats.hpp, the
// encoder's in encode/save.cpp and its working memory in pipeline/budget.cpp are tables in this
// row order, and the build fails until each has the row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kiv/options.hpp"
#include "kiv/utf8.hpp"

namespace kiv {

// The decoder adapters of decode/, one per codec library, in the order of the table's rows.
enum class Decoder : uint8_t { jpeg, png, webp, bmp, gif, tiff };

// One extension of a format (lower case). The decoder takes every extension of its row; the
// other uses are columns, because they differ on purpose.
struct FormatExtension {
  std::string_view name;
  // The folder scan lists files with it, the UI's file picker offers them, and an output path
  // with it is written in this format (so every listed file can be kept in its own format). The
  // rare spellings (jpe, jfif, apng) are read when given by hand but neither gathered from
  // folders nor written.
  bool listed = false;
};

// How an output in a format is aimed at a file size (a target size in the save options). Every
// way but the search makes the same file whatever the size.
enum class TargetSizeWay : uint8_t {
  refused,         // the format is not written towards a size: such a run fails before encoding
  quality_search,  // the quality is searched for the file nearest the size (the image as RGB8)
  lossless,        // the one lossless file the format's encoder makes at its default settings
  optimised,       // that file put through the lossless PNG optimiser (kept when that fails)
};

struct FormatRow {
  Decoder decoder;
  OutputFormat encoder;
  std::string_view name;                      // the format's name in the save options
  std::string_view written;                   // the extension an output written in the format gets
  TargetSizeWay target_size;                  // how the format is encoded towards a size
  std::array<FormatExtension, 4> extensions;  // unused places have an empty name
};

inline constexpr std::array<FormatRow, 6> kFormatTable{{
    {Decoder::jpeg,
     OutputFormat::jpeg,
     "jpeg",
     "jpg",
     TargetSizeWay::quality_search,
     {{{"jpg", true}, {"jpeg", true}, {"jpe", false}, {"jfif", false}}}},
    {Decoder::png,
     OutputFormat::png,
     "png",
     "png",
     TargetSizeWay::optimised,
     {{{"png", true}, {"apng", false}}}},
    {Decoder::webp,
     OutputFormat::webp,
     "webp",
     "webp",
     TargetSizeWay::lossless,
     {{{"webp", true}}}},
    {Decoder::bmp, OutputFormat::bmp, "bmp", "bmp", TargetSizeWay::refused, {{{"bmp", true}}}},
    {Decoder::gif, OutputFormat::gif, "gif", "gif", TargetSizeWay::refused, {{{"gif", true}}}},
    {Decoder::tiff,
     OutputFormat::tiff,
     "tiff",
     "tiff",
     TargetSizeWay::refused,
     {{{"tif", true}, {"tiff", true}}}},
}};

// Row i is the format of Decoder and OutputFormat value i, and keeporiginal comes after the
// last row.
static_assert(
    [] {
      for (size_t i = 0; i < kFormatTable.size(); ++i) {
        if (static_cast<size_t>(kFormatTable[i].decoder) != i) return false;
        if (static_cast<size_t>(kFormatTable[i].encoder) != i) return false;
      }
      return static_cast<size_t>(OutputFormat::keeporiginal) == kFormatTable.size();
    }(),
    "the format rows are in the order of their enumerators");

namespace base::detail {

// The modules keep their own tables of the formats (decoders, encoders, working memory), one
// entry per row in row order, each entry naming its row's enumerator in `format`. Checked with a
// static_assert beside each table, so a format missing from one fails the build.
template <class Entry, size_t N>
constexpr bool one_entry_per_row(const Entry (&table)[N]) {
  if (N != kFormatTable.size()) return false;
  for (size_t i = 0; i < N; ++i) {
    if (static_cast<size_t>(table[i].format) != i) return false;
  }
  return true;
}

}  // namespace base::detail

// The row and the extension of the table that an extension names (ASCII case ignored), or
// nothing.
struct FormatMatch {
  const FormatRow* row;
  const FormatExtension* extension;
};
inline std::optional<FormatMatch> find_format_extension(std::string_view ext) {
  if (ext.empty()) return std::nullopt;
  for (const FormatRow& row : kFormatTable) {
    for (const FormatExtension& e : row.extensions) {
      if (!e.name.empty() && ascii_iequal(ext, e.name)) return FormatMatch{&row, &e};
    }
  }
  return std::nullopt;
}

// The row of an output format; nothing for keeporiginal.
inline const FormatRow* format_row(OutputFormat format) {
  const auto i = static_cast<size_t>(format);
  return i < kFormatTable.size() ? &kFormatTable[i] : nullptr;
}

}  // namespace kiv
