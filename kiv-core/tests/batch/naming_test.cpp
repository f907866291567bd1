// Output naming: folders, names by mode, extensions by format, the collision policies.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "kiv/batch.hpp"

namespace kiv {
namespace {

NamingMode numbered(std::string prefix, uint32_t start, uint32_t padding) {
  return NamingMode{NamingKind::numbered, std::move(prefix), start, padding};
}
const NamingMode kKeep{NamingKind::keep_original, "", 0, 0};
const NamingMode kSuffix{NamingKind::suffix, "", 0, 0};

struct NameCase {
  std::string input;
  std::string root;
  std::optional<std::string> output_dir;
  std::optional<std::string> suffix;
  NamingMode naming;
  std::optional<OutputFormat> format;
  uint32_t index;
  std::string expected;
};

BatchInput batch_for(const NameCase& c) {
  BatchInput batch;
  batch.output_dir = c.output_dir;
  batch.suffix = c.suffix;
  batch.naming = c.naming;
  batch.pipeline.save.format = c.format;
  return batch;
}

TEST(BuildOutputPath, NamesFoldersAndExtensions) {
  using F = OutputFormat;
  const std::nullopt_t none = std::nullopt;
  // The paths name nothing on disk, so no policy finds a collision here.
  const NameCase cases[] = {
      // Beside the input.
      {"/kiv-none/p/a.png", "/kiv-none/p", none, none, kSuffix, F::jpeg, 0,
       "/kiv-none/p/a_resized.jpg"},
      {"/kiv-none/p/a.png", "/kiv-none/p", none, "", kSuffix, none, 0, "/kiv-none/p/a.png"},
      {"/kiv-none/p/a.png", "/kiv-none/p", none, "-small", kSuffix, F::webp, 0,
       "/kiv-none/p/a-small.webp"},
      {"/kiv-none/p/a.TIF", "/kiv-none/p", none, none, kSuffix, F::keeporiginal, 0,
       "/kiv-none/p/a_resized.TIF"},
      {"/kiv-none/p/a.tif", "/kiv-none/p", none, none, kKeep, F::png, 0, "/kiv-none/p/a.png"},
      {"/kiv-none/p/a.gif", "/kiv-none/p", none, none, kKeep, F::bmp, 0, "/kiv-none/p/a.bmp"},
      {"/kiv-none/p/a.bmp", "/kiv-none/p", none, none, kKeep, F::gif, 0, "/kiv-none/p/a.gif"},
      {"/kiv-none/p/a.png", "/kiv-none/p", none, none, kKeep, F::tiff, 0, "/kiv-none/p/a.tiff"},
      // Path terms of odd names: empty extension kept, hidden name has none, invalid text.
      {"/kiv-none/p/photo.", "/kiv-none/p", none, none, kKeep, none, 0, "/kiv-none/p/photo."},
      {"/kiv-none/p/.png", "/kiv-none/p", none, none, kSuffix, none, 0,
       "/kiv-none/p/.png_resized.jpg"},
      {"/kiv-none/p/a.b.png", "/kiv-none/p", none, none, kSuffix, none, 0,
       "/kiv-none/p/a.b_resized.png"},
      {"/kiv-none/p/a.\xff", "/kiv-none/p", none, none, kSuffix, none, 0,
       "/kiv-none/p/a_resized.jpg"},
      {"/kiv-none/p/\xff.png", "/kiv-none/p", none, none, kSuffix, none, 0,
       "/kiv-none/p/out_resized.png"},
      {"/kiv-none/p/noext", "/kiv-none/p", none, none, kKeep, none, 0, "/kiv-none/p/noext.jpg"},
      {"/kiv-none/p/back\\slash.png", "/kiv-none/p", none, none, kKeep, none, 0,
       "/kiv-none/p/back\\slash.png"},
      // A bare name stays bare; a path with no parent at all goes to ".".
      {"a.png", "", none, none, kSuffix, none, 0, "a_resized.png"},
      {"..", "", none, none, kSuffix, none, 0, "out_resized.jpg"},
      {"/", "", none, none, kSuffix, none, 0, "./out_resized.jpg"},
      // Numbered: start + index, zero-padded to max(padding, 1) digits, never cut.
      {"/kiv-none/p/x.png", "/kiv-none/p", none, none, numbered("photo", 1, 3), F::jpeg, 0,
       "/kiv-none/p/photo_001.jpg"},
      {"/kiv-none/p/x.png", "/kiv-none/p", none, none, numbered("photo", 1, 3), F::jpeg, 41,
       "/kiv-none/p/photo_042.jpg"},
      {"/kiv-none/p/x.png", "/kiv-none/p", none, none, numbered("photo", 1, 0), F::jpeg, 0,
       "/kiv-none/p/photo_1.jpg"},
      {"/kiv-none/p/x.png", "/kiv-none/p", none, none, numbered("photo", 1, 2), F::jpeg, 99,
       "/kiv-none/p/photo_100.jpg"},
      {"/kiv-none/p/x.png", "/kiv-none/p", none, none, numbered("", 0, 0), none, 0,
       "/kiv-none/p/_0.png"},
      {"/kiv-none/p/x.png", "/kiv-none/p", none, none, numbered("n", 4294967295u, 0), none, 1,
       "/kiv-none/p/n_0.png"},
      {"/kiv-none/p/x.png", "/kiv-none/p", none, none, numbered("n", 4294967290u, 2), none, 10,
       "/kiv-none/p/n_04.png"},
      {"/kiv-none/p/x.png", "/kiv-none/p", none, none, numbered("n", 0, 0), none, 4294967295u,
       "/kiv-none/p/n_4294967295.png"},
      // Into output_dir, mirroring the sub-folders under the root.
      {"/kiv-none/p/sub/a.PNG", "/kiv-none/p", "/kiv-none/out", none, kKeep, none, 0,
       "/kiv-none/out/sub/a.PNG"},
      {"/kiv-none/p/a.png", "/kiv-none/p", "/kiv-none/out", none, kSuffix, none, 0,
       "/kiv-none/out/a_resized.png"},
      {"/kiv-none/p/a.png", "/kiv-none/p/", "/kiv-none/out/", none, kSuffix, none, 0,
       "/kiv-none/out/a_resized.png"},
      {"/kiv-none/p/x/y/a.png", "/kiv-none/p", "out", none, kSuffix, none, 0,
       "out/x/y/a_resized.png"},
      {"/kiv-none/p/a.png", "/kiv-none/p", "", none, kSuffix, none, 0, "a_resized.png"},
      {"x/a.png", "", "/kiv-none/out", none, kSuffix, none, 0, "/kiv-none/out/x/a_resized.png"},
      {"/kiv-none/p/sub/a.png", "/kiv-none/P", "/kiv-none/out", none, kSuffix, none, 0,
       "/kiv-none/p/sub/a_resized.png"},
      // Not under the root ("another drive"): an absolute input stays in its own folder, a
      // relative one goes below output_dir with its whole parent.
      {"/kiv-none/q/a.png", "p", "/kiv-none/out", none, kSuffix, none, 0,
       "/kiv-none/q/a_resized.png"},
      {"q/a.png", "/kiv-none/p", "/kiv-none/out", none, kSuffix, none, 0,
       "/kiv-none/out/q/a_resized.png"},
      // A separator or NUL in a prefix or suffix cannot leave the folder; "\" is a name character.
      {"/kiv-none/p/a.png", "/kiv-none/p", none, "/../../etc/x", kSuffix, none, 0,
       "/kiv-none/p/a_.._.._etc_x.png"},
      {"/kiv-none/p/a.png", "/kiv-none/p", none, std::string("_\0x", 3), kSuffix, none, 0,
       "/kiv-none/p/a__x.png"},
      {"/kiv-none/p/a.png", "/kiv-none/p", none, "\\v2", kSuffix, none, 0, "/kiv-none/p/a\\v2.png"},
      {"/kiv-none/p/a.png", "/kiv-none/p", "/kiv-none/out", none, numbered("../up/", 1, 0), none, 0,
       "/kiv-none/out/.._up__1.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input + " -> " + c.expected);
    BatchInput batch = batch_for(c);
    for (auto policy :
         {ConflictPolicy::overwrite, ConflictPolicy::skip, ConflictPolicy::append_number}) {
      batch.conflict = policy;
      EXPECT_EQ(build_output_path(c.input, c.root, batch, c.index), c.expected);
    }
  }
}

TEST(AbsoluteNormalPath, NormalPathsStayAsTheyAreAndOthersAreMadeNormal) {
  const std::string cwd = std::filesystem::current_path().string();
  const struct {
    std::string path;
    std::string expected;
  } cases[] = {
      {"/a/b/c.png", "/a/b/c.png"},
      {"/a/b/", "/a/b/"},
      {"/", "/"},
      {"/a/..b/.c", "/a/..b/.c"},
      {"/a//b.png", "/a/b.png"},
      {"/a/./b.png", "/a/b.png"},
      {"/a/b/.", "/a/b/"},
      {"rel/x.png", cwd + "/rel/x.png"},
      // A folder that cannot be resolved is made normal as text.
      {"/no-such-folder-here/b/../c.png", "/no-such-folder-here/c.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(absolute_normal_path(c.path), c.expected) << c.path;
}

TEST(BuildOutputPath, PaddingAbove65535IsClamped) {
  BatchInput batch;
  batch.naming = numbered("p", 7, 4000000000u);
  auto out = build_output_path("/kiv-none/a.png", "/kiv-none", batch, 0);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, "/kiv-none/p_" + std::string(65534, '0') + "7.png");
}

class Collisions : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string input = dir.file("a.png");
  void SetUp() override { test::write_bytes(input, "png"); }
  std::optional<std::string> name(ConflictPolicy policy, NamingMode naming = kSuffix,
                                  std::optional<OutputFormat> format = OutputFormat::jpeg) {
    BatchInput batch;
    batch.conflict = policy;
    batch.naming = std::move(naming);
    batch.pipeline.save.format = format;
    return build_output_path(input, dir.path(), batch, 0);
  }
};

TEST_F(Collisions, AppendNumberTakesTheFirstFreeNumber) {
  EXPECT_EQ(name(ConflictPolicy::append_number), dir.file("a_resized.jpg"));
  test::write_bytes(dir.file("a_resized.jpg"), "x");
  EXPECT_EQ(name(ConflictPolicy::append_number), dir.file("a_resized (1).jpg"));
  test::write_bytes(dir.file("a_resized (1).jpg"), "x");
  EXPECT_EQ(name(ConflictPolicy::append_number), dir.file("a_resized (2).jpg"));
  // A gap is filled before higher numbers.
  test::write_bytes(dir.file("a_resized (3).jpg"), "x");
  EXPECT_EQ(name(ConflictPolicy::append_number), dir.file("a_resized (2).jpg"));
  // The other policies keep the candidate.
  EXPECT_EQ(name(ConflictPolicy::overwrite), dir.file("a_resized.jpg"));
  EXPECT_EQ(name(ConflictPolicy::skip), dir.file("a_resized.jpg"));
}

TEST_F(Collisions, TheInputItselfCountsAsAnExistingFile) {
  EXPECT_EQ(name(ConflictPolicy::overwrite, kKeep, std::nullopt), input);
  EXPECT_EQ(name(ConflictPolicy::append_number, kKeep, std::nullopt), dir.file("a (1).png"));
}

TEST_F(Collisions, FoldersAndLinksTakeTheirNames) {
  // A folder of the candidate's name takes it, and so does a link, dangling or not: the link
  // itself stands at the name and is never followed.
  std::filesystem::create_directory(dir.file("a_resized.jpg"));
  EXPECT_EQ(name(ConflictPolicy::append_number), dir.file("a_resized (1).jpg"));
  std::filesystem::create_symlink(dir.file("nowhere"), dir.file("a_resized (1).jpg"));
  EXPECT_EQ(name(ConflictPolicy::append_number), dir.file("a_resized (2).jpg"));
  std::filesystem::create_symlink(input, dir.file("a_resized (2).jpg"));
  EXPECT_EQ(name(ConflictPolicy::append_number), dir.file("a_resized (3).jpg"));
}

TEST_F(Collisions, EmptyExtensionKeepsItsDot) {
  input = dir.file("photo.");
  test::write_bytes(input, "x");
  EXPECT_EQ(name(ConflictPolicy::append_number, kKeep, std::nullopt), dir.file("photo (1)."));
}

TEST_F(Collisions, NoFreeNameLeftGivesNothing) {
  test::write_bytes(dir.file("a_resized.jpg"), "");
  for (int n = 1; n <= 9998; ++n) {
    test::write_bytes(dir.file("a_resized (" + std::to_string(n) + ").jpg"), "");
  }
  EXPECT_EQ(name(ConflictPolicy::append_number), dir.file("a_resized (9999).jpg"));
  test::write_bytes(dir.file("a_resized (9999).jpg"), "");
  EXPECT_EQ(name(ConflictPolicy::append_number), std::nullopt);
  EXPECT_EQ(name(ConflictPolicy::overwrite), dir.file("a_resized.jpg"));
}

TEST_F(Collisions, CallerDecidesWhichNamesAreOccupied) {
  // Names another item has already taken count as occupied though nothing is on disk yet; the
  // file system is not asked at all.
  BatchInput batch;
  batch.conflict = ConflictPolicy::append_number;
  batch.pipeline.save.format = OutputFormat::jpeg;
  std::vector<std::string> asked;
  auto taken = [&](const std::string& path) {
    asked.push_back(path);
    return path == dir.file("a_resized.jpg") || path == dir.file("a_resized (1).jpg");
  };
  EXPECT_EQ(build_output_path(input, dir.path(), batch, 0, taken), dir.file("a_resized (2).jpg"));
  EXPECT_EQ(asked,
            (std::vector<std::string>{dir.file("a_resized.jpg"), dir.file("a_resized (1).jpg"),
                                      dir.file("a_resized (2).jpg")}));
  batch.conflict = ConflictPolicy::skip;
  EXPECT_EQ(build_output_path(input, dir.path(), batch, 0, taken), dir.file("a_resized.jpg"));
}

TEST(BatchOutputsGuard, OnlyFilesTheBatchStillHoldsCount) {
  // Item 0 has written out/a_resized.png; then another program puts a file at item 1's name.
  // When that file is what the batch still holds (item 0's output or input at its own name),
  // item 1 must not replace it. When the batch no longer holds it (moved away from its name,
  // as a deleted file's freed inode given to a new file looks), item 1 goes ahead.
  namespace fs = std::filesystem;
  const struct {
    const char* label;
    std::function<void(const test::TempDir&)> meanwhile;
    bool refused;
  } cases[] = {
      {"item 0's output moved to item 1's name",
       [](const test::TempDir& d) {
         fs::rename(d.file("out/a_resized.png"), d.file("out/b_resized.png"));
       },
       false},
      {"item 0's input moved to item 1's name",
       [](const test::TempDir& d) { fs::rename(d.file("in/a.png"), d.file("out/b_resized.png")); },
       false},
      {"a second name for item 0's output",
       [](const test::TempDir& d) {
         fs::create_hard_link(d.file("out/a_resized.png"), d.file("out/b_resized.png"));
       },
       true},
      {"a second name for item 0's input",
       [](const test::TempDir& d) {
         fs::create_hard_link(d.file("in/a.png"), d.file("out/b_resized.png"));
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir d;
    fs::create_directory(d.file("in"));
    test::write_bytes(d.file("in/a.png"), "a");
    test::write_bytes(d.file("in/b.png"), "b");
    BatchInput batch;
    batch.files = {d.file("in/a.png"), d.file("in/b.png")};
    batch.output_dir = d.file("out");
    BatchOutputs outputs(batch, batch.files, d.file("in"));
    auto first = outputs.claim(0);
    ASSERT_FALSE(first.error);
    ASSERT_TRUE(outputs.publish(0, first, {1, 2, 3}).ok());
    c.meanwhile(d);
    const auto second = outputs.claim(1);
    EXPECT_EQ(second.path, d.file("out/b_resized.png"));
    EXPECT_EQ(second.error.has_value(), c.refused);
  }
}

}  // namespace
}  // namespace kiv
