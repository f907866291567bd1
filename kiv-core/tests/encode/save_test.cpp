// save_image and the atomic write: folders, format choice, options, and above all that a
// failed encode or write never damages a file that stood at the output path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include <filesystem>

#include "base/publish_hooks.hpp"
#include "codec_readers.hpp"
#include "fixtures.hpp"
#include "kiv/encode.hpp"
#include "kiv/file_output.hpp"
#include "kiv/paths.hpp"

namespace kiv {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

Bytes file_bytes(const std::string& path) { return test::to_bytes(test::read_bytes(path)); }

std::vector<std::string> names_in(const std::string& dir) {
  std::vector<std::string> names;
  for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

SaveOptions with_format(OutputFormat f) {
  SaveOptions s;
  s.format = f;
  return s;
}

TEST(SaveImage, TakesTheFormatFromTheExtensionOrTheOptions) {
  test::TempDir dir;
  const Image image = test::gradient(12, 10, PixelLayout::rgb8);
  ASSERT_TRUE(save_image(image, dir.file("photo.JPG"), SaveOptions{}).ok());
  EXPECT_EQ(file_bytes(dir.file("photo.JPG"))[0], 0xFF);
  EXPECT_EQ(file_bytes(dir.file("photo.JPG"))[1], 0xD8);

  ASSERT_TRUE(save_image(image, dir.file("a.jpg"), with_format(OutputFormat::png)).ok());
  const Bytes png = file_bytes(dir.file("a.jpg"));
  ASSERT_GE(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  EXPECT_EQ(encode_png(image, PngCompression::standard).value(), png);
}

TEST(SaveImage, CreatesMissingFolders) {
  test::TempDir dir;
  const std::string out = dir.file("one/two/photo.png");
  ASSERT_TRUE(save_image(test::solid_rgb(2, 2, {1, 2, 3}), out, SaveOptions{}).ok());
  EXPECT_TRUE(fs::is_regular_file(out));
}

TEST(SaveImage, UnknownFormatFailsAfterTheFolderButBeforeAnyFile) {
  test::TempDir dir;
  auto r = save_image(test::solid_rgb(2, 2, {1, 2, 3}), dir.file("new/photo.jpe"), SaveOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()), "unsupported format: jpe");
  EXPECT_TRUE(fs::is_directory(dir.file("new")));
  EXPECT_TRUE(names_in(dir.file("new")).empty());
}

TEST(SaveImage, QualityAndLevelOptionsSelectTheEncoderSettings) {
  test::TempDir dir;
  Image image = test::gradient(90, 70, PixelLayout::rgb8);
  auto save_as = [&](const std::string& name, std::optional<uint8_t> quality,
                     std::optional<uint8_t> level) {
    SaveOptions s;
    s.quality = quality;
    s.png_compression = level;
    EXPECT_TRUE(save_image(image, dir.file(name), s).ok());
    return file_bytes(dir.file(name));
  };
  EXPECT_EQ(save_as("q0.jpg", 0, {}), save_as("q1.jpg", 1, {}));
  EXPECT_EQ(save_as("q200.jpg", 200, {}), save_as("q100.jpg", 100, {}));
  EXPECT_EQ(save_as("qnone.jpg", {}, {}), save_as("q85.jpg", 85, {}));
  EXPECT_NE(save_as("q84.jpg", 84, {}), save_as("q85b.jpg", 85, {}));

  EXPECT_NE(save_as("l2.png", {}, 2), save_as("l3.png", {}, 3));
  EXPECT_NE(save_as("l6.png", {}, 6), save_as("l7.png", {}, 7));
  EXPECT_EQ(save_as("l255.png", {}, 255), save_as("l7b.png", {}, 7));
  EXPECT_EQ(save_as("lnone.png", {}, {}), save_as("l6b.png", {}, 6));
  EXPECT_EQ(save_as("l0.png", {}, 0), save_as("l2b.png", {}, 2));
}

TEST(SaveImage, RefusedEncodeLeavesAnExistingFileIntactAndCreatesNone) {
  test::TempDir dir;
  const std::string existing = dir.file("photo.jpg");
  test::write_bytes(existing, "the user's original");
  Image wide;  // refused on its size before a pixel is read
  wide.width = 70000;
  wide.height = 1;
  wide.layout = PixelLayout::rgb8;
  auto r = save_image(wide, existing, SaveOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()),
            "image decode/encode error: Invalid image size (70000 x 1) to encode as JPEG: width "
            "and height must be >= 1 and <= 65535");
  EXPECT_EQ(test::read_bytes(existing), "the user's original");

  auto fresh = save_image(wide, dir.file("sub/new.jpg"), SaveOptions{});
  ASSERT_FALSE(fresh.ok());
  EXPECT_TRUE(fs::is_directory(dir.file("sub")));
  EXPECT_TRUE(names_in(dir.file("sub")).empty());
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"photo.jpg", "sub"}));
}

TEST(SaveImage, ReplacesAnExistingFileKeepingItsPermissions) {
  test::TempDir dir;
  const std::string out = dir.file("photo.png");
  test::write_bytes(out, "old");
  ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
  ASSERT_TRUE(save_image(test::solid_rgba(3, 3, {0, 0, 0, 0}), out, SaveOptions{}).ok());
  EXPECT_EQ(file_bytes(out),
            encode_png(test::solid_rgba(3, 3, {0, 0, 0, 0}), PngCompression::standard).value());
  struct stat st {};
  ASSERT_EQ(::stat(out.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"photo.png"}));
}

TEST(SaveImage, APathHoldingANulByteWritesNothing) {
  // The system would see the path only up to the NUL: "a.png\0.jpg" would put JPEG bytes over
  // a.png.
  test::TempDir dir;
  test::write_bytes(dir.file("a.png"), "keep");
  const std::string path = dir.file("a.png") + std::string("\0.jpg", 5);
  auto r = save_image(test::solid_rgb(2, 2, {1, 2, 3}), path, SaveOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()),
            "I/O error at \"" + dir.file("a.png") + "\\0.jpg\": Invalid argument (os error 22)");
  EXPECT_EQ(test::read_bytes(dir.file("a.png")), "keep");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.png"}));
}

TEST(SaveImageByExtension, TiffGifBmpAndWebpFilesCarryTheirSignatures) {
  test::TempDir dir;
  const Image image = test::gradient(6, 5, PixelLayout::rgba8);
  struct Case {
    const char* name;
    std::string head;
  };
  for (const Case& c : {Case{"photo.Tif", std::string("II*\0", 4)}, Case{"a.gif", "GIF89a"},
                        Case{"a.bmp", "BM"}, Case{"a.webp", "RIFF"}}) {
    ASSERT_TRUE(save_image(image, dir.file(c.name), SaveOptions{}).ok()) << c.name;
    EXPECT_EQ(test::read_bytes(dir.file(c.name)).substr(0, c.head.size()), c.head) << c.name;
  }
  // A GIF save of a layout the GIF encoder refuses leaves no file.
  auto r = save_image(test::gradient(2, 2, PixelLayout::l16), dir.file("grey.gif"), SaveOptions{});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::image_codec);
  EXPECT_FALSE(std::filesystem::exists(dir.file("grey.gif")));
}

TEST(WriteFileAtomically, PermissionsAreKeptOrGivenExactly) {
  test::TempDir dir;
  const auto mode_of = [](const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
  };
  const std::string kept = dir.file("kept.bin"), given = dir.file("given.bin");
  test::write_bytes(kept, "old");
  ::chmod(kept.c_str(), 0604);
  ASSERT_TRUE(write_file_atomically(kept, {1}).ok());
  EXPECT_EQ(mode_of(kept), 0604u);  // a replaced file keeps its own
  // ... but not a set-user or set-group bit: a file planted at the name with them would make
  // the image, written by this user, run as this user.
  const std::string planted = dir.file("planted.bin");
  test::write_bytes(planted, "old");
  ASSERT_EQ(::chmod(planted.c_str(), 06755), 0);
  ASSERT_TRUE(write_file_atomically(planted, {1}).ok());
  EXPECT_EQ(mode_of(planted), 0755u);
  // Given bits are exact, whatever the umask, for a new file and for a replaced one.
  const mode_t old_mask = ::umask(077);
  ASSERT_TRUE(write_file_atomically(given, {1}, 0755).ok());
  EXPECT_EQ(mode_of(given), 0755u);
  ASSERT_TRUE(write_file_atomically(kept, {2}, 0750).ok());
  EXPECT_EQ(mode_of(kept), 0750u);
  ::umask(old_mask);
  EXPECT_EQ(file_bytes(kept), (Bytes{2}));
}

// What stands at the output name before a write, set up in a fresh folder holding "victim"
// (a file the write must never touch) and "real/" (a folder).
enum class AtName {
  nothing,
  file,
  link_to_victim,
  dangling_link,
  hard_link_to_victim,
  fifo,
  link_to_fifo,
  folder
};

void make_at_name(AtName what, const test::TempDir& dir, const std::string& name) {
  const std::string path = dir.file(name);
  switch (what) {
    case AtName::nothing:
      break;
    case AtName::file:
      test::write_bytes(path, "standing");
      break;
    case AtName::link_to_victim:
      fs::create_symlink(dir.file("victim"), path);
      break;
    case AtName::dangling_link:
      fs::create_symlink(dir.file("real/planted"), path);
      break;
    case AtName::hard_link_to_victim:
      fs::create_hard_link(dir.file("victim"), path);
      break;
    case AtName::fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case AtName::link_to_fifo:
      ASSERT_EQ(::mkfifo(dir.file("real/pipe").c_str(), 0600), 0);
      fs::create_symlink(dir.file("real/pipe"), path);
      break;
    case AtName::folder:
      fs::create_directory(path);
      break;
  }
}

struct NameCase {
  const char* label;
  AtName before;   // standing at the name when the write starts
  AtName planted;  // put there between the writer's look and its publishing rename
};

// Neither the victim nor anything in real/ changed, and no temporary file is left anywhere.
void expect_bystanders_untouched(const test::TempDir& dir) {
  EXPECT_EQ(test::read_bytes(dir.file("victim")), "victim's own bytes");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.file("real/planted"))));
  if (fs::exists(fs::symlink_status(dir.file("real/pipe")))) {
    EXPECT_EQ(fs::symlink_status(dir.file("real/pipe")).type(), fs::file_type::fifo);
  }
  for (const auto& n : names_in(dir.path())) EXPECT_EQ(n.find(".kiv-"), std::string::npos) << n;
  for (const auto& n : names_in(dir.file("real"))) {
    EXPECT_EQ(n.find(".kiv-"), std::string::npos) << n;
  }
}

// Installs the writer's hooks for one scope.
class PublishHooksScope {
 public:
  explicit PublishHooksScope(base::detail::PublishHooks hooks) : hooks_(std::move(hooks)) {
    base::detail::set_publish_hooks(&hooks_);
  }
  ~PublishHooksScope() { base::detail::set_publish_hooks(nullptr); }
  PublishHooksScope(const PublishHooksScope&) = delete;
  PublishHooksScope& operator=(const PublishHooksScope&) = delete;

 private:
  base::detail::PublishHooks hooks_;
};

TEST(WriteFileAtomically, TheNameItselfIsReplacedNeverWhatALinkThereNames) {
  // The replacing write puts a regular file of its own at the name: a link standing there (or
  // planted between the look and the rename) is replaced itself, a hard link only loses this
  // name, and the file the link named keeps its bytes.
  const NameCase cases[] = {
      {"nothing", AtName::nothing, AtName::nothing},
      {"a file", AtName::file, AtName::nothing},
      {"a link to another file", AtName::link_to_victim, AtName::nothing},
      {"a dangling link", AtName::dangling_link, AtName::nothing},
      {"a hard link to another file", AtName::hard_link_to_victim, AtName::nothing},
      {"a link to a FIFO", AtName::link_to_fifo, AtName::nothing},
      {"a link planted after the look", AtName::nothing, AtName::link_to_victim},
      {"a link planted over a file", AtName::file, AtName::dangling_link},
  };
  for (const auto& c : cases) {
    for (int how = 0; how < 2; ++how) {
      SCOPED_TRACE(std::string(c.label) + (how == 0 ? ", write_file_atomically" : ", save_image"));
      test::TempDir dir;
      test::write_bytes(dir.file("victim"), "victim's own bytes");
      fs::create_directory(dir.file("real"));
      const std::string out = dir.file("out.bmp");
      make_at_name(c.before, dir, "out.bmp");
      int looks = 0;  // the planting rows mean nothing unless the hook runs
      PublishHooksScope hooks({[&](const std::string& path) {
                                 ++looks;
                                 EXPECT_EQ(path, out);
                                 if (c.planted == AtName::nothing) return;
                                 fs::remove(path);
                                 make_at_name(c.planted, dir, "out.bmp");
                               },
                               false});
      const Image image = test::solid_rgb(2, 2, {9, 8, 7});
      const Status r = how == 0 ? write_file_atomically(out, {1, 2, 3})
                                : save_image(image, out, with_format(OutputFormat::bmp));
      ASSERT_TRUE(r.ok()) << pipeline_error_message(r.error());
      EXPECT_EQ(looks, 1);
      EXPECT_EQ(fs::symlink_status(out).type(), fs::file_type::regular);
      EXPECT_EQ(fs::hard_link_count(out), 1u);
      EXPECT_EQ(file_bytes(out), how == 0 ? (Bytes{1, 2, 3}) : encode_bmp(image).value());
      expect_bystanders_untouched(dir);
    }
  }
}

TEST(WriteFileAtomically, TheTemporaryFileIsPrivateUntilItsBytesAreIn) {
  // Another user who opens the temporary file while it is being written keeps reading it: it is
  // its owner's alone until the bytes are in, and only then gets the mode the file ends with.
  struct Case {
    const char* label;
    std::optional<mode_t> existing;  // the mode of a file standing at the name
    std::optional<uint32_t> given;
    bool new_only;  // written by write_new_file_atomically
    mode_t expected;
  };
  const Case cases[] = {
      {"a new file", std::nullopt, std::nullopt, false, 0644},
      {"a new file by the name-must-be-free writer", std::nullopt, std::nullopt, true, 0644},
      {"replacing a private file", 0600, std::nullopt, false, 0600},
      {"replacing a shared file", 0664, std::nullopt, false, 0664},
      {"given bits", std::nullopt, 0755, false, 0755},
      {"given bits over a private file", 0600, 0755, false, 0755},
  };
  const mode_t old_mask = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    test::TempDir dir;
    const std::string out = dir.file("out.png");
    if (c.existing) {
      test::write_bytes(out, "old");
      ASSERT_EQ(::chmod(out.c_str(), *c.existing), 0);
    }
    std::vector<mode_t> seen;
    PublishHooksScope hooks({{}, false, false, [&](const std::string& temp) {
                               EXPECT_EQ(paths::parent(temp), paths::parent(out));
                               struct stat st {};
                               ASSERT_EQ(::stat(temp.c_str(), &st), 0);
                               seen.push_back(st.st_mode & 07777);
                             }});
    const Bytes bytes(5000, 3);
    if (c.new_only) {
      ASSERT_TRUE(write_new_file_atomically(out, bytes).value());
    } else {
      ASSERT_TRUE(write_file_atomically(out, bytes, c.given).ok());
    }
    ASSERT_EQ(seen.size(), 2u);
    for (const mode_t mode : seen) EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
    struct stat st {};
    ASSERT_EQ(::stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << (st.st_mode & 07777);
    EXPECT_EQ(file_bytes(out), bytes);
  }
  // The final mode of a new file follows the mask as it is at the write.
  {
    ::umask(027);
    test::TempDir dir;
    ASSERT_TRUE(write_text_file_atomically(dir.file("state"), "x").ok());
    struct stat st {};
    ASSERT_EQ(::stat(dir.file("state").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  ::umask(old_mask);
}

// What getfacl shows of the file's ACL, without the header that names the file and its owners.
std::string acl_of(const std::string& path) {
  const std::string command = "getfacl --omit-header --absolute-names -- '" + path + "' 2>&1";
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char chunk[256];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) text.append(chunk, n);
    EXPECT_EQ(::pclose(pipe), 0) << text;
  }
  return text;
}

TEST(WriteFileAtomically, ANewFileInAFolderWithADefaultAclGetsWhatTheAclGivesANewFile) {
  // A team's folder whose default ACL gives the team access: a file made there the ordinary way
  // (0666, the umask set aside by the default ACL) lets the team in as the ACL says. Each writer's
  // new file must end the same, and its temporary stay private until the bytes are in.
  test::TempDir dir;
  if (::getxattr(dir.path().c_str(), "system.posix_acl_access", nullptr, 0) < 0 &&
      (errno == EOPNOTSUPP || errno == ENOTSUP)) {
    GTEST_SKIP() << "the file system here has no ACLs";
  }
  const char* defaults[] = {"g:4242:rw", "g:4242:r,o::-", "u:4243:rw,m::r", "u::rwx,g::rwx,o::rw"};
  const struct {
    const char* label;
    std::function<bool(const std::string& folder, const std::string& name)> write;
  } writers[] = {
      {"replacing",
       [](const std::string& folder, const std::string& name) {
         return write_file_atomically(paths::join(folder, name), {1, 2}).ok();
       }},
      {"to a free name",
       [](const std::string& folder, const std::string& name) {
         auto written = write_new_file_atomically(paths::join(folder, name), {1, 2});
         return written && *written;
       }},
      {"below a held folder",
       [](const std::string& folder, const std::string& name) {
         auto held = OutputFolder::open(folder);
         if (!held) return false;
         auto written = write_new_file_below(*held, name, {1, 2});
         return written && *written;
       }},
  };
  const mode_t old_mask = ::umask(022);
  for (const char* acl : defaults) {
    SCOPED_TRACE(acl);
    const std::string folder = dir.file(std::to_string(std::hash<std::string>{}(acl)));
    fs::create_directory(folder);
    ASSERT_EQ(std::system(("setfacl -d -m '" + std::string(acl) + "' '" + folder + "'").c_str()),
              0);
    const std::string reference = paths::join(folder, "reference");
    const int fd = ::open(reference.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string expected = acl_of(reference);
    for (const auto& w : writers) {
      SCOPED_TRACE(w.label);
      const std::string name = std::string(w.label) + ".bin";
      std::vector<mode_t> seen;
      {
        PublishHooksScope hooks({{}, false, false, [&](const std::string& temp) {
                                   struct stat st {};
                                   ASSERT_EQ(::stat(temp.c_str(), &st), 0);
                                   seen.push_back(st.st_mode & 07777);
                                 }});
        ASSERT_TRUE(w.write(folder, name));
      }
      ASSERT_EQ(seen.size(), 2u);
      for (const mode_t mode : seen) EXPECT_EQ(mode & 077, 0u) << std::oct << mode;
      EXPECT_EQ(acl_of(paths::join(folder, name)), expected);
    }
  }
  ::umask(old_mask);
}

TEST(WriteFileAtomically, LinksInTheFoldersAboveAreFollowed) {
  // An output folder that is a link to another disk's folder is used as such.
  test::TempDir dir;
  fs::create_directory(dir.file("real"));
  fs::create_directory_symlink(dir.file("real"), dir.file("via"));
  ASSERT_TRUE(write_file_atomically(dir.file("via/sub/out.bin"), {4, 5}).ok());
  EXPECT_EQ(file_bytes(dir.file("real/sub/out.bin")), (Bytes{4, 5}));
  EXPECT_TRUE(fs::is_symlink(dir.file("via")));
  ASSERT_TRUE(write_new_file_atomically(dir.file("via/new.bin"), {6}).value());
  EXPECT_EQ(file_bytes(dir.file("real/new.bin")), (Bytes{6}));
}

TEST(WriteNewFileAtomically, NeverReplacesANameTakenBeforeOrDuringTheWrite) {
  // Whatever takes the name, before the write or between the look and the publishing, is left
  // as it stands and the write answers false; with and without a rename that can refuse.
  const NameCase cases[] = {
      {"a file", AtName::file, AtName::nothing},
      {"a link to another file", AtName::link_to_victim, AtName::nothing},
      {"a dangling link", AtName::dangling_link, AtName::nothing},
      {"a hard link to another file", AtName::hard_link_to_victim, AtName::nothing},
      {"a FIFO", AtName::fifo, AtName::nothing},
      {"a folder", AtName::folder, AtName::nothing},
      {"a file created meanwhile", AtName::nothing, AtName::file},
      {"a link created meanwhile", AtName::nothing, AtName::link_to_victim},
      {"a dangling link created meanwhile", AtName::nothing, AtName::dangling_link},
      {"a FIFO created meanwhile", AtName::nothing, AtName::fifo},
  };
  // The publishing step: a rename that refuses, a hard link and an unlink, or (a file system
  // with neither, such as some mounted phones and network shares) an exclusive claim of the
  // name that the rename then replaces.
  const struct {
    const char* label;
    bool without_noreplace_rename;
    bool without_hard_links;
  } ways[] = {{", rename", false, false},
              {", link and unlink", true, false},
              {", claim and rename", true, true}};
  for (const auto& way : ways) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.label) + way.label);
      test::TempDir dir;
      test::write_bytes(dir.file("victim"), "victim's own bytes");
      fs::create_directory(dir.file("real"));
      const std::string out = dir.file("out.png");
      make_at_name(c.before, dir, "out.png");
      PublishHooksScope hooks({[&](const std::string&) { make_at_name(c.planted, dir, "out.png"); },
                               way.without_noreplace_rename, way.without_hard_links});
      const fs::file_type type = fs::symlink_status(out).type();
      auto r = write_new_file_atomically(out, {1, 2, 3});
      ASSERT_TRUE(r.ok()) << pipeline_error_message(r.error());
      EXPECT_FALSE(*r);
      if (c.before != AtName::nothing) {
        EXPECT_EQ(fs::symlink_status(out).type(), type);
      }
      if (c.before == AtName::file || c.planted == AtName::file) {
        EXPECT_EQ(test::read_bytes(out), "standing");
      }
      expect_bystanders_untouched(dir);
    }
    // A free name is written.
    test::TempDir dir;
    PublishHooksScope hooks({{}, way.without_noreplace_rename, way.without_hard_links});
    auto r = write_new_file_atomically(dir.file("free.png"), {7});
    ASSERT_TRUE(r.ok());
    EXPECT_TRUE(*r);
    EXPECT_EQ(file_bytes(dir.file("free.png")), (Bytes{7}));
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"free.png"}));
  }
}

TEST(WriteFileAtomically, NeverReplacesWhatIsNotARegularFile) {
  // The rename would put a plain file where a FIFO, a socket or a device stood; as root that
  // includes /dev/null. Each is refused with the path, and stays what it was.
  test::TempDir dir;
  ASSERT_EQ(::mkfifo(dir.file("pipe.png").c_str(), 0600), 0);
  {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = dir.file("sock.png");
    ASSERT_LT(sock.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock.c_str(), sock.size() + 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
  }
  std::vector<std::string> names = {"pipe.png", "sock.png"};
  // A device node of its own (the null device's numbers) where the system allows one.
  if (::mknod(dir.file("null.png").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0) {
    names.push_back("null.png");
  }
  const auto before = names_in(dir.path());
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const std::string out = dir.file(name);
    const auto type_before = fs::symlink_status(out).type();
    for (int how = 0; how < 2; ++how) {
      const Status r = how == 0 ? write_file_atomically(out, {1, 2, 3})
                                : save_image(test::solid_rgb(2, 2, {1, 2, 3}), out, SaveOptions{});
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(
          pipeline_error_message(r.error()),
          "I/O error at \"" + out + "\": the path names a FIFO, socket or device, not a file");
    }
    EXPECT_EQ(fs::symlink_status(out).type(), type_before);
  }
  EXPECT_EQ(fs::status(dir.file("pipe.png")).type(), fs::file_type::fifo);
  EXPECT_EQ(names_in(dir.path()), before);
}

TEST(WriteFileAtomically, WritesEmptyAndLargeContents) {
  test::TempDir dir;
  ASSERT_TRUE(write_file_atomically(dir.file("empty"), {}).ok());
  EXPECT_EQ(fs::file_size(dir.file("empty")), 0u);
  Bytes big(3 * 1024 * 1024 + 17);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 31);
  ASSERT_TRUE(write_file_atomically(dir.file("big"), big).ok());
  EXPECT_EQ(file_bytes(dir.file("big")), big);
}

TEST(WriteFileAtomically, FailuresAreIoErrorsWithThePathAndLeaveNoTemporaryFile) {
  test::TempDir dir;
  // The output is a folder: the rename over it fails.
  fs::create_directory(dir.file("taken.png"));
  auto r = write_file_atomically(dir.file("taken.png"), {1});
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, ErrorKind::io);
  EXPECT_EQ(pipeline_error_message(r.error()),
            "I/O error at \"" + dir.file("taken.png") + "\": Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"taken.png"}));

  // A file stands where a folder is needed: the error names the parent folder.
  test::write_bytes(dir.file("file"), "x");
  auto folder =
      save_image(test::solid_rgb(1, 1, {0, 0, 0}), dir.file("file/sub/out.png"), SaveOptions{});
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().kind, ErrorKind::io);
  EXPECT_EQ(folder.error().path, dir.file("file/sub"));
  EXPECT_EQ(folder.error().message, "Not a directory (os error 20)");
  EXPECT_EQ(test::read_bytes(dir.file("file")), "x");
}

TEST(WriteFileAtomically, AFullDiskLeavesTheExistingFileIntact) {
  // A file-size limit makes write() fail the way a full disk does, without needing one.
  test::TempDir dir;
  const std::string out = dir.file("photo.png");
  test::write_bytes(out, "the user's original");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status r = write_file_atomically(out, Bytes(100000, 7));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(pipeline_error_message(r.error()),
            "I/O error at \"" + out + "\": File too large (os error 27)");
  EXPECT_EQ(test::read_bytes(out), "the user's original");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"photo.png"}));
}

}  // namespace
}  // namespace kiv
