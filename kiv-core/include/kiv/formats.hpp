// The image formats, one row each: every name the library gives a format and which of its
// codecs reads and writes it. Decoding by extension, the folder scan, the output format of an
// output path and the extension a batch output gets are all read from this one table; adding a
// format is one row here plus its decoder and encoder.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "kiv/options.hpp"
#include "kiv/utf8.hpp"

namespace kiv {

// The decoder adapters of decode/, one per codec library.
enum class Decoder : uint8_t { jpeg, png, webp, gif, bmp, tiff };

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

struct FormatRow {
  Decoder decoder;
  OutputFormat encoder;
  std::string_view written;                   // the extension an output written in the format gets
  std::array<FormatExtension, 4> extensions;  // unused places have an empty name
};

inline constexpr std::array<FormatRow, 6> kFormatTable{{
    {Decoder::jpeg,
     OutputFormat::jpeg,
     "jpg",
     {{{"jpg", true}, {"jpeg", true}, {"jpe", false}, {"jfif", false}}}},
    {Decoder::png, OutputFormat::png, "png", {{{"png", true}, {"apng", false}}}},
    {Decoder::webp, OutputFormat::webp, "webp", {{{"webp", true}}}},
    {Decoder::bmp, OutputFormat::bmp, "bmp", {{{"bmp", true}}}},
    {Decoder::gif, OutputFormat::gif, "gif", {{{"gif", true}}}},
    {Decoder::tiff, OutputFormat::tiff, "tiff", {{{"tif", true}, {"tiff", true}}}},
}};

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
  for (const FormatRow& row : kFormatTable) {
    if (row.encoder == format) return &row;
  }
  return nullptr;
}

}  // namespace kiv
