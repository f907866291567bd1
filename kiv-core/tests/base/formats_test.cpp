// The format table's own rules: what a new row must keep for the uses derived from it.
#include "kiv/formats.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kiv {
namespace {

// The sets gather decoders, encoders and extension names across all rows, so a false .second from
// insert flags a value already used by any earlier row, not just within one row.
TEST(FormatTable, RowsKeepTheRulesTheirUsesNeed) {
  std::set<std::string> names;
  std::set<Decoder> decoders;
  std::set<OutputFormat> encoders;
  for (const FormatRow& row : kFormatTable) {
    SCOPED_TRACE(std::string(row.written));
    EXPECT_TRUE(decoders.insert(row.decoder).second) << "a decoder in two rows";
    EXPECT_TRUE(encoders.insert(row.encoder).second) << "an encoder in two rows";
    // keeporiginal never has a row; format_row returns nullptr for it, as the next test checks.
    EXPECT_NE(row.encoder, OutputFormat::keeporiginal);
    bool written_found = false;
    for (const FormatExtension& e : row.extensions) {
      // Empty names are skipped, so they are neither case-checked nor counted as duplicates.
      if (e.name.empty()) continue;
      EXPECT_EQ(std::string(e.name), ascii_lower(e.name)) << "names are lower case";
      EXPECT_TRUE(names.insert(std::string(e.name)).second) << e.name << " in two places";
      // The written extension must be one of the row's own non-empty names.
      if (e.name == row.written) {
        written_found = true;
        // An output is listed by the next scan and read back in the format it was written in.
        EXPECT_TRUE(e.listed) << e.name;
      }
    }
    EXPECT_TRUE(written_found) << "the written extension is one of the row's";
  }
  // Counts enum values from 0 up to, not including, keeporiginal, so every output format is
  // covered only while those values run contiguously from 0 below keeporiginal.
  for (int f = 0; f < static_cast<int>(OutputFormat::keeporiginal); ++f)
    EXPECT_NE(format_row(static_cast<OutputFormat>(f)), nullptr)
        << "every output format but keeporiginal has a row: " << f;
}

// Lookup ignores case ("JPG", "Jfif", "TIF"). A name can map to a format and still be unlisted
// (jfif, apng). A mere prefix ("jp") and the empty string find nothing.
TEST(FormatTable, ExtensionsAreFoundWhateverTheirCase) {
  struct Case {
    const char* ext;
    std::optional<OutputFormat> format;
    bool listed;
  };
  const Case cases[] = {
      {"JPG", OutputFormat::jpeg, true},  {"Jfif", OutputFormat::jpeg, false},
      {"apng", OutputFormat::png, false}, {"TIF", OutputFormat::tiff, true},
      {"jp", std::nullopt, false},        {"", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ext);
    const auto match = find_format_extension(c.ext);
    // Fatal, so the pointers in the match are only dereferenced when a match was expected and
    // found.
    ASSERT_EQ(match.has_value(), c.format.has_value());
    if (!match) continue;
    EXPECT_EQ(match->row->encoder, *c.format);
    EXPECT_EQ(match->extension->listed, c.listed);
  }
  EXPECT_EQ(format_row(OutputFormat::keeporiginal), nullptr);
  EXPECT_EQ(format_row(OutputFormat::tiff)->written, "tiff");
}

}  // namespace
}  // namespace kiv
