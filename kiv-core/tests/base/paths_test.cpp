// The path terms: file name, extension, stem, parent, joining and component comparison.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kiv/paths.hpp"

namespace kiv {
namespace {

// One row of the name table: the input path and the results expected from file_name, extension,
// stem and parent for it.
struct PathCase {
  const char* path;
  // An empty string and an empty optional are different answers: "photo." expects extension ""
  // while "noext" expects none, and parent "" marks a relative path with no folder part while
  // nullopt means there is no parent at all.
  std::optional<std::string> name, ext, stem, parent;
};

// Each row fixes how trailing slashes, "." and ".." components, doubled slashes and leading dots
// are read. For example, "dir/a.jpg//" still names "a.jpg", ".png" is a hidden name with no
// extension, and "..x" splits at its last dot into stem "." and extension "x". Backslashes are
// plain name characters.
TEST(PathTerms, TableOfNames) {
  // A named empty optional lets table rows write none for an expected absent result.
  const std::optional<std::string> none;
  const PathCase cases[] = {
      {"dir/a.jpg", "a.jpg", "jpg", "a", "dir"},
      {"dir/a.jpg/", "a.jpg", "jpg", "a", "dir"},
      {"dir/a.jpg//", "a.jpg", "jpg", "a", "dir"},
      {"a.jpg/.", "a.jpg", "jpg", "a", ""},
      {"dir/./a.jpg", "a.jpg", "jpg", "a", "dir"},
      {"dir//a.jpg", "a.jpg", "jpg", "a", "dir"},
      {"./a.jpg", "a.jpg", "jpg", "a", "."},
      {".png", ".png", none, ".png", ""},
      {"photo.", "photo.", "", "photo", ""},
      {".hidden.png", ".hidden.png", "png", ".hidden", ""},
      {"..x", "..x", "x", ".", ""},
      {"...", "...", "", "..", ""},
      {"noext", "noext", none, "noext", ""},
      {"..", none, none, none, ""},
      {"a/..", none, none, none, "a"},
      {"/..", none, none, none, "/"},
      {".", none, none, none, ""},
      {"./", none, none, none, ""},
      {"/", none, none, none, none},
      {"//", none, none, none, none},
      {"/.", none, none, none, none},
      {"", none, none, none, none},
      {"/a.b.png", "a.b.png", "png", "a.b", "/"},
      {"archive.tar.gz", "archive.tar.gz", "gz", "archive.tar", ""},
      {"back\\slash.png", "back\\slash.png", "png", "back\\slash", ""},
      {"C:\\p\\a.png", "C:\\p\\a.png", "png", "C:\\p\\a", ""},
  };
  for (const auto& c : cases) {
    // The trace puts the row's path into every failure message, so a failing row can be found in
    // the table.
    SCOPED_TRACE(c.path);
    EXPECT_EQ(paths::file_name(c.path), c.name);
    EXPECT_EQ(paths::extension(c.path), c.ext);
    EXPECT_EQ(paths::stem(c.path), c.stem);
    EXPECT_EQ(paths::parent(c.path), c.parent);
  }
}

TEST(PathTerms, ParentChainEndsAtTheRoot) {
  // Climbing parents must stop: at "/" for absolute paths, at "" for relative ones.
  EXPECT_EQ(paths::parent("/a/b"), "/a");
  EXPECT_EQ(paths::parent("/a"), "/");
  EXPECT_EQ(paths::parent("/"), std::nullopt);
  EXPECT_EQ(paths::parent("a/b"), "a");
  EXPECT_EQ(paths::parent("a"), "");
  // The empty path has no parent, although "a" has the parent "". A loop that calls parent until
  // it gets nullopt therefore ends: "a/b" gives "a", then "", then nothing.
  EXPECT_EQ(paths::parent(""), std::nullopt);
}

// A single separator goes between the parts, with none added when the base already ends in "/". An
// absolute second part replaces the base, an empty base returns the second part unchanged, and an
// empty second part still leaves the separator ("out" gives "out/").
TEST(PathTerms, Join) {
  EXPECT_EQ(paths::join("out", "a.jpg"), "out/a.jpg");
  EXPECT_EQ(paths::join("out/", "a.jpg"), "out/a.jpg");
  EXPECT_EQ(paths::join("out", "/abs/a.jpg"), "/abs/a.jpg");
  EXPECT_EQ(paths::join("", "a.jpg"), "a.jpg");
  EXPECT_EQ(paths::join("out", ""), "out/");
  EXPECT_EQ(paths::join("out/", ""), "out/");
  EXPECT_EQ(paths::join("", ""), "");
}

// The root "/" is a component of its own, and "." is kept only when it comes first. ".." is kept
// as written, while empty components and a trailing slash add nothing.
TEST(PathTerms, Components) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(paths::components("/a//b/./c/"), (V{"/", "a", "b", "c"}));
  EXPECT_EQ(paths::components("./a/.."), (V{".", "a", ".."}));
  EXPECT_EQ(paths::components("a/./b"), (V{"a", "b"}));
  EXPECT_EQ(paths::components(".hidden/x"), (V{".hidden", "x"}));
  EXPECT_EQ(paths::components(""), V{});
}

struct RelativeCase {
  const char* path;
  const char* base;
  // nullopt means the path does not lie under the base.
  std::optional<std::string> rest;
};

// The base is matched by whole components, and the rest is the path's own text after them:
// "/p//sub/./a.png" under "/p/." keeps its inner "./". An empty base takes every path whole, and a
// base longer than the path gives nothing.
TEST(PathTerms, RelativeTo) {
  const std::optional<std::string> none;
  const RelativeCase cases[] = {
      {"/p/sub/a.png", "/p", "sub/a.png"},
      {"/p/sub/a.png", "/p/", "sub/a.png"},
      {"/p//sub/./a.png", "/p/.", "sub/./a.png"},
      {"/p/a.png", "/p", "a.png"},
      {"/p", "/p", ""},
      {"/p/", "/p", ""},
      {"/pq/a.png", "/p", none},  // whole components, not text prefixes
      {"/P/a.png", "/p", none},   // letter case counts
      {"/p/a.png", "p", none},    // absolute against relative: the "other drive" case
      {"p/a.png", "/p", none},
      {"./p/a.png", "p", none},  // a leading "." is a component of its own
      {"p/a.png", "", "p/a.png"},
      {"/p/a.png", "", "/p/a.png"},
      {"/p/a.png", "/", "p/a.png"},
      {"/p", "/p/a.png", none},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " under " + c.base);
    EXPECT_EQ(paths::relative_to(c.path, c.base), c.rest);
    // lies_under must agree with relative_to in every row, including a path equal to its base,
    // whose rest is the empty string.
    EXPECT_EQ(paths::lies_under(c.path, c.base), c.rest.has_value());
  }
}

TEST(PathTerms, ValidText) {
  // Multi-byte UTF-8 in a literal is valid, so the check only rejects malformed byte sequences,
  // not names that go beyond ASCII.
  EXPECT_TRUE(paths::is_valid_text("사진.jpg"));
  EXPECT_TRUE(paths::is_valid_text(""));
  EXPECT_FALSE(paths::is_valid_text("\xff.jpg"));
  EXPECT_FALSE(paths::is_valid_text("\xed\xa0\x80"));  // a surrogate
  EXPECT_FALSE(paths::is_valid_text("\xc0\xaf"));      // an overlong "/"
}

}  // namespace
}  // namespace kiv
