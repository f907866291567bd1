// Supported names, the folder walk and the image scan built on it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fixtures.hpp"
#include "kiv/batch.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

// No file at these paths exists, so the answer comes from the name alone. Only the last extension
// counts, compared without letter case: "x.jpg.txt" fails and "dir/x.png/" passes. Names that the
// path terms give no extension, such as ".png" and "photo.", fail, and so do near misses like
// "x.jpgx" and "x. png".
TEST(IsSupportedImage, ByExtensionOnly) {
  const std::pair<const char*, bool> cases[] = {
      {"photo.JPG", true}, {"scan.Tiff", true},   {"a.webp", true},          {"a.b.png", true},
      {"x.jpeg", true},    {"x.bmp", true},       {"x.gif", true},           {"x.tif", true},
      {"dir/x.PnG", true}, {"dir/x.png/", true},  {"back\\slash.png", true}, {".png", false},
      {"photo.", false},   {"photo.jfif", false}, {"archive.tar.gz", false}, {"nodot", false},
      {"x.apng", false},   {"x.tga", false},      {"x.jpg.txt", false},      {"..", false},
      {"/", false},        {"", false},           {"x.\xff", false},         {"x.jpg\xff", false},
      {"x.jpgx", false},   {"x. png", false},
  };
  for (const auto& [path, supported] : cases) {
    EXPECT_EQ(is_supported_image(path), supported) << path;
  }
}

// The folder of the scan example: images, results of earlier runs, a text file, a sub-folder.
class ScanFolder : public ::testing::Test {
 protected:
  test::TempDir dir;
  void SetUp() override {
    // Expected lists below leave out "a_resized_resized.jpg" but keep "a_resized.jpg" and
    // "a_RESIZED_resized.jpg", so only that exact lower-case doubled name is dropped from the
    // scan.
    for (const char* name : {"a.jpg", "a_resized.jpg", "a_resized_resized.jpg",
                             "a_RESIZED_resized.jpg", "notes.txt"}) {
      // The content is not a real image; the scan decides by name and never reads the bytes.
      test::write_bytes(dir.file(name), "x");
    }
    fs::create_directory(dir.file("sub"));
    test::write_bytes(dir.file("sub/b.png"), "x");
  }
  // The expected paths in the order the file system lists the root.
  Paths in_listing_order(const Paths& wanted) {
    Paths out;
    // directory_iterator order is unspecified, so the expectation is filtered from the same
    // listing rather than sorted. This requires the scan to keep the file system's order.
    for (const auto& e : fs::directory_iterator(dir.path())) {
      std::string p = e.path().string();
      if (std::find(wanted.begin(), wanted.end(), p) != wanted.end()) out.push_back(p);
    }
    return out;
  }
};

// Without recursion, "sub/b.png" and "notes.txt" are both left out.
TEST_F(ScanFolder, DirectEntriesOnly) {
  EXPECT_EQ(scan_image_files(dir.path(), false),
            in_listing_order(
                {dir.file("a.jpg"), dir.file("a_resized.jpg"), dir.file("a_RESIZED_resized.jpg")}));
}

TEST_F(ScanFolder, RecursiveAddsTheSubFolderRightAfterItsEntry) {
  Paths expected;
  for (const auto& e : fs::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    // b.png is placed where "sub" appears in the root listing, so the walk is depth-first
    // pre-order, not all files first and folders after.
    if (name == "sub") expected.push_back(dir.file("sub/b.png"));
    if (name == "a.jpg" || name == "a_resized.jpg" || name == "a_RESIZED_resized.jpg") {
      expected.push_back(e.path().string());
    }
  }
  EXPECT_EQ(scan_image_files(dir.path(), true), expected);
}

// The root keeps its trailing slash as given, and joining it with an entry name must not add a
// second slash.
TEST_F(ScanFolder, RootIsKeptAsGiven) {
  auto found = scan_image_files(dir.path() + "/", false);
  ASSERT_EQ(found.size(), 3u);
  for (const auto& p : found) EXPECT_EQ(p.rfind(dir.path() + "/", 0), 0u) << p;
  for (const auto& p : found) EXPECT_EQ(p.find("//"), std::string::npos) << p;
}

TEST_F(ScanFolder, LinksBelowTheRootAreNotFollowedButARootLinkIs) {
  test::TempDir other;
  test::write_bytes(other.file("far.png"), "x");
  fs::create_directory_symlink(other.path(), dir.file("linked"));
  fs::create_symlink(other.file("far.png"), dir.file("link.png"));
  fs::create_symlink(dir.file("missing.png"), dir.file("dangling.png"));

  // Below the root no link is taken: the directory link "linked", "link.png" (which points to a
  // real image) and "dangling.png" are all missing from the result.
  auto found = scan_image_files(dir.path(), true);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Paths{dir.file("a.jpg"), dir.file("a_RESIZED_resized.jpg"),
                          dir.file("a_resized.jpg"), dir.file("sub/b.png")}));

  const std::string root_link = dir.file("root-link");
  fs::create_directory_symlink(other.path(), root_link);
  // A root that is itself a link is followed, and its entries are named through the link's path,
  // not the target's.
  EXPECT_EQ(scan_image_files(root_link, false), Paths{root_link + "/far.png"});
}

TEST_F(ScanFolder, RootThatIsAFileOrMissing) {
  // A root that is a supported file returns itself. A filtered name, an unsupported name, a
  // missing path, or a path through a file all give an empty list.
  EXPECT_EQ(scan_image_files(dir.file("a.jpg"), false), Paths{dir.file("a.jpg")});
  EXPECT_EQ(scan_image_files(dir.file("a_resized_resized.jpg"), true), Paths{});
  EXPECT_EQ(scan_image_files(dir.file("notes.txt"), true), Paths{});
  EXPECT_EQ(scan_image_files(dir.file("missing"), true), Paths{});
  EXPECT_EQ(scan_image_files(dir.file("a.jpg/inside"), true), Paths{});  // ENOTDIR
  EXPECT_EQ(scan_image_files("", true), Paths{});
  // A NUL inside the root gives nothing; the part before the NUL is not scanned.
  EXPECT_EQ(scan_image_files(dir.path() + std::string("\0/sub", 5), true), Paths{});
}

TEST_F(ScanFolder, AFolderThatVanishesIsSkippedAndTheWalkGoesOn) {
  // Several sub-folders, each with one image; one of them is removed right after the walk
  // reports it, before the walk opens it.
  for (const char* name : {"s1", "s2", "s3"}) {
    fs::create_directory(dir.file(name));
    test::write_bytes(dir.file(std::string(name) + "/in.png"), "x");
  }
  DirectoryWalk walk(dir.path(), std::nullopt);
  Paths images;
  bool removed = false;
  int errors = 0;
  // next() yields entries until it returns an empty optional, and an entry may carry an error
  // instead of a path.
  while (auto entry = walk.next()) {
    if (entry->error) {
      ++errors;
      continue;
    }
    // starts_with("s") also matches "sub", which holds one image just like s1 to s3. The total of
    // 7 therefore holds whichever of these folders the listing reports first.
    if (!removed && entry->is_dir && entry->depth == 1 &&
        fs::path(entry->path).filename().string().starts_with("s")) {
      // The folder is removed after it was reported but before the walk opens it, so opening
      // fails.
      fs::remove_all(entry->path);
      removed = true;
      continue;
    }
    if (!entry->is_dir && is_supported_image(entry->path)) images.push_back(entry->path);
  }
  EXPECT_TRUE(removed);
  // The vanished folder gives exactly one error entry, and the walk still visits its remaining
  // siblings.
  EXPECT_EQ(errors, 1);
  // Everything else is still found: the 4 supported names of the root, sub/b.png and the two
  // remaining folders' images.
  EXPECT_EQ(images.size(), 4u + 1u + 2u) << ::testing::PrintToString(images);
}

TEST_F(ScanFolder, UnreadableSubFolderIsSkipped) {
  // Permission bits do not stop the superuser, so the locked folder would be read and the check
  // would mean nothing.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  fs::create_directory(dir.file("locked"));
  test::write_bytes(dir.file("locked/hidden.png"), "x");
  fs::permissions(dir.file("locked"), fs::perms::none);
  auto found = scan_image_files(dir.path(), true);
  // Permissions are restored before any check, so the temporary folder can still be removed
  // afterwards.
  fs::permissions(dir.file("locked"), fs::perms::owner_all);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (Paths{dir.file("a.jpg"), dir.file("a_RESIZED_resized.jpg"),
                          dir.file("a_resized.jpg"), dir.file("sub/b.png")}));
}

TEST(Scan, DeepTreeIsWalkedCompletelyInPreOrder) {
  // Deeper than the number of folder handles the walk keeps open at once.
  test::TempDir dir;
  std::string folder = dir.path();
  // 40 levels, each with img.png and three .gif files plus a "d" sub-folder holding the next
  // level.
  for (int depth = 0; depth < 40; ++depth) {
    test::write_bytes(folder + "/img.png", "x");
    for (int k = 0; k < 3; ++k) test::write_bytes(folder + "/x" + std::to_string(k) + ".gif", "x");
    folder += "/d";
    fs::create_directory(folder);
  }
  // The reference order: each folder in listing order, a sub-folder's images at its entry.
  Paths expected;
  // The reference walk takes each folder in listing order and goes into a sub-folder at its entry.
  // Every file created here has a supported name, so no filtering is needed.
  std::function<void(const std::string&)> visit = [&](const std::string& d) {
    for (const auto& e : fs::directory_iterator(d)) {
      if (e.is_directory()) {
        visit(e.path().string());
      } else {
        expected.push_back(e.path().string());
      }
    }
  };
  visit(dir.path());
  ASSERT_EQ(expected.size(), 40u * 4u);
  EXPECT_EQ(scan_image_files(dir.path(), true), expected);
  // Without recursion, only the four images of the top folder are found.
  EXPECT_EQ(scan_image_files(dir.path(), false).size(), 4u);
}

}  // namespace
}  // namespace kiv
