// Dialog filters match an extension in either letter case and nothing else.
#include "host/dialog_filters.hpp"

#include <fnmatch.h>
#include <gtest/gtest.h>

using kiv::desktop::host::extension_glob;

// Each letter becomes a bracket with its two cases and each digit stays as it is, e.g. "mp4"
// becomes "*.[mM][pP]4". With fnmatch flags 0, '*' also matches dots, so "a.b.jPg" matches. The
// "*." prefix and the end of the pattern reject "jpg", "photojpg" and "photo.jpg.txt".
TEST(DialogFilters, ExtensionMatchesInEitherLetterCase) {
  EXPECT_EQ(extension_glob("jpg"), "*.[jJ][pP][gG]");
  EXPECT_EQ(extension_glob("TIF"), "*.[tT][iI][fF]");
  EXPECT_EQ(extension_glob("mp4"), "*.[mM][pP]4");
  auto pattern = *extension_glob("jpg");
  struct Case {
    const char* name;
    bool matches;
  };
  const Case cases[] = {{"photo.jpg", true}, {"photo.JPG", true},   {"photo.Jpg", true},
                        {"a.b.jPg", true},   {"photo.jpeg", false}, {"photo.jpg.txt", false},
                        {"jpg", false},      {"photojpg", false}};
  for (const Case& c : cases)
    EXPECT_EQ(fnmatch(pattern.c_str(), c.name, 0) == 0, c.matches) << c.name;
}

// An empty extension, glob characters, a dot, a non-ASCII letter or a space all give nullopt, so
// the filter leaves that extension out.
TEST(DialogFilters, ExtensionsWithGlobSyntaxAreLeftOut) {
  for (const char* bad : {"", "*", "j?g", "[jp]g", "tar.gz", "é", "a b"})
    EXPECT_FALSE(extension_glob(bad).has_value()) << bad;
}
