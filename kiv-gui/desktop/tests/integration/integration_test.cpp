// The seven operating-system commands against this machine's stand-ins in a temporary HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "desktop_fixtures.hpp"
#include "fixtures.hpp"
#include "kiv/desktop/integration.hpp"

namespace kiv::desktop {
namespace {

namespace fs = std::filesystem;
using test::RecordingRevealer;

// KnownFolders whose every answer comes from the public fields below, so a test can set or reset
// the profile, the program path or PATH between calls; the roaming folder is derived from the
// profile, e.g. profile "/t/home" gives "/t/home/.config", and is absent whenever the profile is.
class FakeFolders final : public KnownFolders {
 public:
  // An empty optional means the folder is unknown; resetting it makes every profile-based answer
  // absent at once.
  std::optional<std::string> profile;
  std::optional<std::string> program;
  // What cli_status compares against; left unset, which is never on the path, unless a test
  // assigns it.
  std::optional<std::string> path_variable;
  std::optional<std::string> profile_dir() const override { return profile; }
  std::optional<std::string> roaming_app_data_dir() const override {
    return profile ? std::optional<std::string>(*profile + "/.config") : std::nullopt;
  }
  std::optional<std::string> program_path() const override { return program; }
  std::optional<std::string> process_path_variable() const override { return path_variable; }
};

// Each test gets a fresh temporary folder, a private HOME inside it, and the system platform with
// only its folders and revealer replaced.
class Integration : public ::testing::Test {
 protected:
  // HOME and the XDG folders are moved into tmp first, so the registry, state and environment
  // files these tests later look for under home are made there and never in the real user's
  // folders.
  void SetUp() override {
    home = test::use_private_home(tmp.path());
    platform = make_system_platform();
    folders = std::make_shared<FakeFolders>();
    folders->profile = home;
    // The program's folder is tmp/app/bin, so the tool is looked for there and in tmp/app/release
    // beside it.
    folders->program = tmp.path() + "/app/bin/corvela";
    // The fixture keeps its own typed pointer to the same object, so later changes to its fields
    // are seen by the platform.
    platform.folders = folders;
    revealer = std::make_shared<RecordingRevealer>();
    platform.revealer = revealer;
    // Where cli_install copies commands and what the Path entry must name.
    bin = home + "/.kiv/bin";
  }
  // Writes a two-line shell script as kiv.exe and makes it executable, so each copy can be checked
  // byte for byte and by mode.
  void put_tool(const std::string& dir) {
    fs::create_directories(dir);
    test::write_bytes(dir + "/kiv.exe", "#!/bin/sh\necho kiv\n");
    ::chmod((dir + "/kiv.exe").c_str(), 0755);
  }
  // A missing value reads as "<missing>", so a failed comparison prints a visible text rather than
  // an empty optional.
  std::string text_of(const std::string& key, const std::string& name) {
    return platform.registry->value(key, name).value_or("<missing>");
  }

  test::TempDir tmp;
  std::string home, bin;
  Platform platform;
  std::shared_ptr<FakeFolders> folders;
  std::shared_ptr<RecordingRevealer> revealer;
};

// Trimming happens first and takes ASCII and ideographic (U+3000) whitespace; only then is a blank
// name an error, and any character other than ASCII letters, digits, '-' or '_' is refused.
TEST_F(Integration, NameRule) {
  const struct {
    const char* name;
    // Which one is meant follows from ok.
    const char* expected;  // the trimmed name, or the error text
    bool ok;
  } cases[] = {
      {"  kiv  ", "kiv", true},
      {"my-tool_2", "my-tool_2", true},
      {"\t\u3000kiv\n", "kiv", true},
      {"   ", "이름이 비어 있습니다", false},
      {"", "이름이 비어 있습니다", false},
      {"my tool", "이름은 영문/숫자/-/_ 만 사용할 수 있습니다", false},
      {"a.b", "이름은 영문/숫자/-/_ 만 사용할 수 있습니다", false},
      {"../x", "이름은 영문/숫자/-/_ 만 사용할 수 있습니다", false},
      {"이름", "이름은 영문/숫자/-/_ 만 사용할 수 있습니다", false},
  };
  for (const auto& c : cases) {
    // Names the input in any failure message, since one loop runs all the cases.
    SCOPED_TRACE(c.name);
    auto r = check_command_name(c.name);
    // An assertion, so the next line never dereferences an error or reads the error of a success.
    ASSERT_EQ(r.ok(), c.ok);
    EXPECT_EQ(r.ok() ? *r : r.error().text, c.expected);
  }
}

TEST_F(Integration, InstallFindsTheToolBesideTheProgramAndPutsTheFolderOnThePathOnce) {
  // Before any tool exists, install fails with this message and copies nothing.
  EXPECT_EQ(cli_install(platform, "kiv").error().text, kToolNotFoundMessage);
  put_tool(tmp.path() + "/app/release");  // ../release of the program's folder
  // The padded name is trimmed to "kiv"; the answer is the copy's full path.
  auto first = cli_install(platform, " kiv ");
  ASSERT_TRUE(first.ok()) << first.error().text;
  EXPECT_EQ(*first, bin + "/kiv.exe");
  EXPECT_EQ(test::read_bytes(bin + "/kiv.exe"), "#!/bin/sh\necho kiv\n");
  struct stat st {};
  ASSERT_EQ(::stat((bin + "/kiv.exe").c_str(), &st), 0);
  // The copy is executable by all and writable only by its owner.
  EXPECT_EQ(st.st_mode & 0777, 0755u);

  // With bin/kiv.exe present, it becomes the source, so this installs the file onto itself; the
  // read-back below shows that the content survives and is not emptied.
  ASSERT_TRUE(cli_install(platform, "kiv").ok());  // the source is now the tool folder's own copy
  // A second name is another copy of the same tool.
  ASSERT_TRUE(cli_install(platform, "resize").ok());
  auto entries = platform.user_path->entries();
  ASSERT_TRUE(entries.ok());
  // Three installs leave exactly one Path entry, the tool folder.
  EXPECT_EQ(*entries, std::vector<std::string>{bin});
  // New sessions get the folder appended to PATH through environment.d.
  EXPECT_EQ(test::read_bytes(home + "/.config/environment.d/60-kiv.conf"),
            "PATH=\"${PATH}:" + bin + "\"\n");
  EXPECT_EQ(test::read_bytes(bin + "/kiv.exe"), "#!/bin/sh\necho kiv\n");  // never truncated

  auto status = cli_status(platform);
  // Names appear without ".exe", in sorted order.
  EXPECT_EQ(status.installed, (std::vector<std::string>{"kiv", "resize"}));
  EXPECT_EQ(status.bin_dir, bin);
  // on_path reads only process_path_variable, which this test never sets.
  EXPECT_FALSE(status.on_path);  // the process's own PATH is unchanged
}

TEST_F(Integration, ASourceThatCannotBeReadIsNotInstalledEmpty) {
  // Reading /proc/self/mem from its start fails with EIO, as a failing disk would.
  fs::create_directories(bin);
  // No tool lies beside the program, so the tool folder's kiv.exe, here a link to the process's
  // memory, is the source.
  fs::create_symlink("/proc/self/mem", bin + "/kiv.exe");
  // The error carries the system's text and errno.
  EXPECT_EQ(cli_install(platform, "photo").error().text,
            "복사 실패: Input/output error (os error 5)");
  // The failed read leaves no empty photo.exe behind.
  EXPECT_FALSE(fs::exists(bin + "/photo.exe"));
}

TEST_F(Integration, AFailedCopyNamesTheSystemErrorAndLeavesNoTemporaryFile) {
  put_tool(tmp.path() + "/app/bin");
  // The destination is taken by a folder, so the final write must fail.
  fs::create_directories(bin + "/photo.exe");  // a folder where the command's copy would go
  EXPECT_EQ(cli_install(platform, "photo").error().text, "복사 실패: Is a directory (os error 21)");
  // The only entry left in bin is that folder: no temporary file survives the failure.
  EXPECT_EQ(std::distance(fs::directory_iterator(bin), fs::directory_iterator()), 1);
}

// What stands at the tool's name is read only when it is a file of a sane size: a FIFO would
// hold the command (and every writing command queued behind it) forever, a device would be read
// without end, and neither is a program to copy. The user may keep the tool behind a link.
TEST_F(Integration, ASourceThatIsNoProgramFileIsRefusedWithoutWaiting) {
  fs::create_directories(bin);
  const std::string source = bin + "/kiv.exe";
  // The same text for the FIFO and both device links, which are refused before any read.
  const std::string not_a_file = "복사 실패: the path names a FIFO, socket or device, not a file";
  const struct {
    const char* label;
    std::function<void()> plant;
    const char* expected;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(source.c_str(), 0600), 0); }, not_a_file.c_str()},
      {"a link to the null device", [&] { fs::create_symlink("/dev/null", source); },
       not_a_file.c_str()},
      {"a link to the zero device", [&] { fs::create_symlink("/dev/zero", source); },
       not_a_file.c_str()},
      {"a folder", [&] { fs::create_directory(source); },
       "복사 실패: Is a directory (os error 21)"},
      {"a file larger than any tool",
       [&] {
         // An empty file grown to one byte over kMaxToolFileBytes without writing its contents, so
         // the size check is met without a large write.
         test::write_bytes(source, "");
         fs::resize_file(source, kMaxToolFileBytes + 1);
       },
       "복사 실패: the file is larger than the 256 MiB limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears whatever the previous case planted, be it a FIFO, a link or a folder, so each case
    // starts from nothing.
    fs::remove_all(source);
    c.plant();
    auto installed = cli_install(platform, "photo");
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().text, c.expected);
    // symlink_status, so even a dangling link at photo.exe would count as something left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(bin + "/photo.exe")));
  }
}

// The Path's state file is the program's own: it is read only as a file of its own of a sane
// size, never through a link and never by waiting on a FIFO, and a refusal is told, not taken
// as an empty Path.
TEST_F(Integration, TheStateFileIsReadOnlyAsAFileOfItsOwn) {
  // A tool is present, so install goes on to read the state file and meets the planted object
  // there.
  put_tool(bin);
  const std::string state_dir = home + "/.local/state/kiv";
  const std::string state = state_dir + "/user-path";
  // Outside the state folder; after all the cases, its content shows no write went through a link.
  const std::string victim = tmp.path() + "/victim";
  const struct {
    const char* label;
    std::function<void()> plant;
    const char* expected;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(state.c_str(), 0600), 0); },
       "the path names a FIFO, socket or device, not a file"},
      {"a link to another file",
       [&] {
         // The case where the link points at a readable file; it is refused with errno 40 rather
         // than followed.
         test::write_bytes(victim, "/somewhere/else\n");
         fs::create_symlink(victim, state);
       },
       "Too many levels of symbolic links (os error 40)"},
      {"a link to the zero device", [&] { fs::create_symlink("/dev/zero", state); },
       "Too many levels of symbolic links (os error 40)"},
      {"a file larger than any Path",
       [&] { test::write_bytes(state, std::string((1 << 20) + 1, 'a')); },
       "the file is larger than the 1 MiB limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A fresh state folder each case, so what one case planted cannot change the next.
    fs::remove_all(state_dir);
    fs::create_directories(state_dir);
    c.plant();
    // Recorded before the calls, so the last check shows the object was neither removed nor
    // replaced.
    const auto type_before = fs::symlink_status(state).type();
    auto entries = platform.user_path->entries();
    ASSERT_FALSE(entries.ok());
    EXPECT_EQ(entries.error().text, c.expected);
    // Install fails with the same text as the read, rather than taking the refusal as an empty
    // Path and writing over the state file.
    auto installed = cli_install(platform, "kiv");
    ASSERT_FALSE(installed.ok());
    EXPECT_EQ(installed.error().text, c.expected);
    EXPECT_EQ(fs::symlink_status(state).type(), type_before);  // left as it stands
  }
  EXPECT_EQ(test::read_bytes(victim), "/somewhere/else\n");
  // No state file yet: an empty Path.
  fs::remove_all(state_dir);
  // An absent state file is a successful, empty answer, not an error.
  EXPECT_TRUE(platform.user_path->entries()->empty());
}

// The command is installed as a program anyone may run and only its owner may change, however
// the source's bits are set; a link at the command's name is replaced by the copy, and the
// file it pointed at stays as it was.
TEST_F(Integration, InstalledCommandIsAPlainFileWithMode0755) {
  // The source is tmp/app/bin/kiv.exe, beside the program.
  put_tool(tmp.path() + "/app/bin");
  const std::string source = tmp.path() + "/app/bin/kiv.exe";
  const std::string victim = tmp.path() + "/victim";
  // Each case sets the source's mode, or puts a link at the destination, and expects the same
  // plain 0755 file.
  const struct {
    const char* name;
    mode_t source_mode;
    bool link_at_name;  // a link at the command's name to a file of someone else's
  } cases[] = {
      {"setuid", 04755, false},
      {"writable", 0777, false},
      {"private", 0700, false},
      {"linked", 0755, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(::chmod(source.c_str(), c.source_mode), 0);
    const std::string command = bin + "/" + c.name + ".exe";
    if (c.link_at_name) {
      test::write_bytes(victim, "keep");
      // 0600 is what the victim must still have afterwards, showing no chmod reached it through
      // the link.
      ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
      fs::create_directories(bin);
      // Removes the copy an earlier run may have left, so the link can be made at that name.
      fs::remove(command);
      fs::create_symlink(victim, command);
    }
    auto installed = cli_install(platform, c.name);
    ASSERT_TRUE(installed.ok()) << installed.error().text;
    struct stat st {};
    // lstat sees the link itself, so S_ISREG proves it was replaced rather than written through.
    ASSERT_EQ(::lstat(command.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0755u);
    EXPECT_EQ(test::read_bytes(command), "#!/bin/sh\necho kiv\n");
    if (c.link_at_name) {
      EXPECT_EQ(test::read_bytes(victim), "keep");
      ASSERT_EQ(::stat(victim.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
  }
  // The tool folder's own kiv.exe, itself a link, is the source of "kiv": the link becomes a copy.
  fs::remove(bin + "/kiv.exe");
  // The tool folder's kiv.exe is now a link to the source, and the source carries setuid with
  // world-writable bits.
  fs::create_symlink(source, bin + "/kiv.exe");
  ASSERT_EQ(::chmod(source.c_str(), 04777), 0);
  ASSERT_TRUE(cli_install(platform, "kiv").ok());
  // The result is a regular copy, not the old link.
  EXPECT_FALSE(fs::is_symlink(bin + "/kiv.exe"));
  struct stat st {};
  ASSERT_EQ(::stat(source.c_str(), &st), 0);
  // The source keeps its 04777 bits, so the copy's mode was never set through the link.
  EXPECT_EQ(st.st_mode & 07777, 04777u);  // the source is left alone
}

// A profile folder whose name holds characters that the two formats give a meaning: the folder
// still reaches the Path of a new session and the menu's command lines whole.
TEST_F(Integration, PathsAreQuotedForTheEnvironmentFileAndTheCommandLines) {
  // The name holds a single quote, double quotes, "$HOME", "${X}", a backtick and a backslash,
  // each of them meaningful to one format or the other.
  const std::string odd_home = tmp.path() + R"(/o'dd "home" $HOME ${X} `x` \q)";
  fs::create_directories(odd_home);
  // Only the profile moves; HOME is unchanged, so the environment.d file is still written under
  // home/.config while the tool folder is under odd_home.
  folders->profile = odd_home;
  const std::string odd_bin = odd_home + "/.kiv/bin";
  // The tool is put straight into the tool folder, which is then its own source.
  put_tool(odd_bin);
  ASSERT_TRUE(cli_install(platform, "kiv").ok());

  // environment.d: a double-quoted value in which '\', '"' and '$' are escaped.
  EXPECT_EQ(
      test::read_bytes(home + "/.config/environment.d/60-kiv.conf"),
      R"(PATH="${PATH}:)" + tmp.path() + R"(/o'dd \"home\" $$HOME $${X} `x` \\q/.kiv/bin")" + "\n");
  // Read back the way new sessions read it, where this system's generator is at hand.
  const std::string generator =
      "/usr/lib/systemd/user-environment-generators/30-systemd-environment-d-generator";
  // Run only when this system's generator is present and executable; otherwise the check is
  // skipped.
  if (::access(generator.c_str(), X_OK) == 0) {
    const std::string out = tmp.path() + "/generated";
    // env -i clears the environment, so the generator sees only a base PATH and the test's config
    // folder.
    const std::string command =
        "env -i PATH=/usr/bin:/bin HOME=/nonexistent 'XDG_CONFIG_HOME=" + home + "/.config' " +
        generator + " > '" + out + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The generator prints the variable shell-quoted.
    std::string printed = "PATH=\"";
    // Builds the expected output from the base PATH plus the tool folder, escaping '"', '\', '$'
    // and '`' with a backslash; e.g. "$HOME" becomes "\$HOME".
    for (char ch : "/usr/bin:/bin:" + odd_bin) {
      if (ch == '"' || ch == '\\' || ch == '$' || ch == '`') printed += '\\';
      printed += ch;
    }
    printed += "\"\n";
    // A search rather than an equality, since the generator may print other variables too.
    EXPECT_NE(test::read_bytes(out).find(printed), std::string::npos) << test::read_bytes(out);
  }

  ASSERT_TRUE(context_menu_install(platform).ok());
  // Here only the double quotes are escaped, as \"; '$', backticks and a backslash before a letter
  // are left as they are.
  EXPECT_EQ(text_of(std::string(kFolderMenuKey) + "\\shell\\01quick\\command", "(Default)"),
            "\"" + tmp.path() +
                R"(/o'dd \"home\" $HOME ${X} `x` \q/.kiv/bin/kiv.exe" -w 1920 -q 85 "%1")");
}

// Quoted by the rules a Windows program's command line is split by: a '"' inside the quotes is
// written \", backslashes before a '"' (or before the closing quote) are doubled, others stay.
TEST(CommandLines, MenuCommandLinesQuoteTheToolPath) {
  // E.g. "/a\"b": the one backslash before the quote becomes two, and the quote becomes \", giving
  // \\\".
  const struct {
    const char* path;
    const char* quoted;
  } cases[] = {
      {R"(C:\Users\me\.kiv\bin\kiv.exe)", R"("C:\Users\me\.kiv\bin\kiv.exe")"},
      {R"(/a"b)", R"("/a\"b")"},
      {R"(/a\"b)", R"("/a\\\"b")"},
      {R"(/a\b\)", R"("/a\b\\")"},
      {R"(/a$b c)", R"("/a$b c")"},
  };
  for (const auto& c : cases) {
    // The first menu entry adds its fixed arguments and the quoted "%1".
    EXPECT_EQ(menu_command_line(c.path, kMenuEntries[0], "%1"),
              std::string(c.quoted) + R"( -w 1920 -q 85 "%1")")
        << c.path;
  }
}

TEST_F(Integration, InstallWithoutProfileFailsInsteadOfUsingARelativeFolder) {
  // With the profile unknown, the tool folder falls back to a relative path, which both installs
  // refuse.
  folders->profile.reset();
  EXPECT_EQ(cli_bin_dir(platform), "./.kiv/bin");
  EXPECT_EQ(cli_install(platform, "kiv").error().text, kNoProfileMessage);
  EXPECT_EQ(context_menu_install(platform).error().text, kNoProfileMessage);
}

TEST_F(Integration, StatusListsOnlyLowerCaseExeNamesSortedByBytes) {
  // A folder named like a command still counts; "dir" is in the expected list.
  fs::create_directories(bin + "/dir.exe");
  // Left out: upper-case ".EXE", ".exe" with an empty name, ".txt" and ".exe.bak"; "a.b" keeps its
  // inner dot.
  for (const char* name :
       {"b.exe", "a.b.exe", "Z.exe", "upper.EXE", ".exe", "notes.txt", "c.exe.bak"}) {
    test::write_bytes(bin + "/" + name, "x");
  }
  // Byte order puts "Z" (0x5A) before "a" (0x61).
  EXPECT_EQ(cli_status(platform).installed, (std::vector<std::string>{"Z", "a.b", "b", "dir"}));
}

TEST_F(Integration, OnPathComparesWholeEntriesIgnoringAsciiCase) {
  const struct {
    std::optional<std::string> path;
    bool expected;
  } cases[] = {
      {std::nullopt, false},    {"/usr/bin:" + bin, true}, {"/usr/bin:" + bin + "/", false},
      {" " + bin + " ", false}, {"/USR/BIN", false},
  };
  for (const auto& c : cases) {
    folders->path_variable = c.path;
    EXPECT_EQ(cli_status(platform).on_path, c.expected) << c.path.value_or("(absent)");
  }
  // The tool folder becomes /Home/User/.kiv/bin, which matches the PATH entry below once ASCII
  // case is ignored.
  folders->profile = "/Home/User";
  folders->path_variable = "/usr/bin:/home/user/.kiv/BIN";
  EXPECT_TRUE(cli_status(platform).on_path);
}

TEST_F(Integration, UninstallRemovesOnlyTheNamedCommand) {
  // The tool in bin is also the source for "other".
  put_tool(bin);
  ASSERT_TRUE(cli_install(platform, "other").ok());
  // Uninstalling a command that is not there succeeds.
  EXPECT_TRUE(cli_uninstall(platform, "missing").ok());
  // The name rule holds for uninstall too, so ".." can never reach outside bin.
  EXPECT_EQ(cli_uninstall(platform, "../kiv").error().text, kBadNameMessage);
  // The name is trimmed just as it is for install.
  EXPECT_TRUE(cli_uninstall(platform, " other ").ok());
  EXPECT_FALSE(fs::exists(bin + "/other.exe"));
  EXPECT_TRUE(fs::exists(bin + "/kiv.exe"));
  EXPECT_EQ(platform.user_path->entries()->size(), 1u);  // the Path keeps the folder
}

TEST_F(Integration, ContextMenuRoundTrip) {
  EXPECT_EQ(context_menu_install(platform).error().text, kToolMissingForMenuMessage);
  EXPECT_FALSE(context_menu_status(platform));
  // The menu commands point at bin/kiv.exe, so the tool must be there before install succeeds.
  put_tool(bin);
  ASSERT_TRUE(context_menu_install(platform).ok());
  EXPECT_TRUE(context_menu_status(platform));

  const std::string exe = bin + "/kiv.exe";
  const std::string folder(kFolderMenuKey), background(kBackgroundMenuKey);
  EXPECT_EQ(text_of(folder, "(Default)"), "kiv로 처리");
  EXPECT_EQ(text_of(folder, "Icon"), exe + ",0");
  EXPECT_EQ(text_of(folder, "SubCommands"), "");
  const char* labels[] = {"빠른 압축 (가로 1920px, q85)", "인스타 정사각 (1080x1080)",
                          "웹 최적화 (긴변 1920)", "썸네일 400x400 (라운드)"};
  const char* folder_lines[] = {"\"EXE\" -w 1920 -q 85 \"%1\"", "\"EXE\" --preset insta \"%1\"",
                                "\"EXE\" --preset web -r \"%1\"", "\"EXE\" --preset thumb \"%1\""};
  const char* keys[] = {"01quick", "02insta", "03web", "04thumb"};
  for (int i = 0; i < 4; ++i) {
    // The folder menu and the background menu get the same four subkeys; only the placeholder
    // differs.
    for (const auto& root : {folder, background}) {
      std::string expected = folder_lines[i];
      // Puts the real tool path in place of "EXE", inside its quotes.
      expected.replace(expected.find("EXE"), 3, exe);
      // On the background menu the folder arrives as "%V", not "%1".
      if (root == background) expected.replace(expected.find("%1"), 2, "%V");
      const std::string sub = root + "\\shell\\" + keys[i];
      EXPECT_EQ(text_of(sub, "(Default)"), labels[i]);
      EXPECT_EQ(text_of(sub + "\\command", "(Default)"), expected);
    }
  }
  ASSERT_TRUE(context_menu_uninstall(platform).ok());
  EXPECT_FALSE(context_menu_status(platform));
  // The key is removed, not just emptied of its values.
  EXPECT_FALSE(platform.registry->key_exists(background));
  // A second uninstall, with nothing left, still succeeds.
  EXPECT_TRUE(context_menu_uninstall(platform).ok());
}

// Removing the menu removes what the registry holds and nothing else: a link standing among
// the keys (at a key or above it) is never gone through, so a link to the configuration folder
// never takes the user's presets with it.
TEST_F(Integration, UninstallingTheMenuNeverRemovesThroughALink) {
  // Registry keys are kept as folders, and values as files, below this root in the private HOME.
  const std::string registry = home + "/.local/share/kiv/registry/HKCU";
  const std::string classes = registry + "/Software/Classes/Directory";
  const std::string config = home + "/.config";
  const struct {
    const char* label;
    const char* link;    // below the registry root
    const char* target;  // below HOME
    // Only the link above the key makes uninstall fail; a link at the key or below it is removed
    // as a link.
    bool refused;        // the walk meets the link above the key
  } cases[] = {
      {"the shell key's parent", "/Software/Classes/Directory/shell", "/.config", true},
      {"the menu's own key", "/Software/Classes/Directory/Background/shell/kiv", "/.config/kiv",
       false},
      {"a sub key", "/Software/Classes/Directory/shell/kiv/shell", "/.config/kiv", false},
      {"a value", "/Software/Classes/Directory/shell/kiv/Icon", "/.config/kiv/presets/a.json",
       false},
  };
  put_tool(bin);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // A new registry tree each case; the presets are remade below, so their loss would show.
    fs::remove_all(home + "/.local/share/kiv");
    fs::create_directories(config + "/kiv/presets");
    test::write_bytes(config + "/kiv/presets/a.json", "{}");
    if (c.refused) {
      // The link is made where the shell key would be, before any install, so the walk down to the
      // menu key meets it.
      fs::create_directories(fs::path(registry + c.link).parent_path());
      fs::create_directory_symlink(home + c.target, registry + c.link);
    } else {
      ASSERT_TRUE(context_menu_install(platform).ok());
      fs::remove_all(registry + c.link);
      // After a real install, one key or value is replaced by a link into the configuration
      // folder.
      fs::create_symlink(home + c.target, registry + c.link);
    }
    auto removed = context_menu_uninstall(platform);
    if (c.refused) {
      ASSERT_FALSE(removed.ok());
      EXPECT_EQ(removed.error().text, "Too many levels of symbolic links (os error 40)");
      // The refused link is left in place.
      EXPECT_TRUE(fs::is_symlink(registry + c.link));
    } else {
      ASSERT_TRUE(removed.ok()) << removed.error().text;
      // symlink_status, so a remaining link would count as not removed.
      EXPECT_FALSE(fs::exists(fs::symlink_status(classes + "/shell/kiv")));
      EXPECT_FALSE(fs::exists(fs::symlink_status(classes + "/Background/shell/kiv")));
    }
    // The presets survive in every case.
    EXPECT_EQ(test::read_bytes(config + "/kiv/presets/a.json"), "{}");
  }
}

TEST_F(Integration, RevealFilesAndFolders) {
  fs::create_directories(tmp.path() + "/dir");
  test::write_bytes(tmp.path() + "/dir/a.jpg", "x");
  // A link to dir, so revealing through it must give the resolved path.
  fs::create_symlink(tmp.path() + "/dir", tmp.path() + "/link");

  ASSERT_TRUE(reveal_in_explorer(platform, tmp.path() + "/link/a.jpg").ok());
  ASSERT_TRUE(reveal_in_explorer(platform, tmp.path() + "/dir").ok());
  const std::string real_dir = fs::canonical(tmp.path() + "/dir").string();
  // Both calls got canonical paths: the file with is_folder false, the folder with true.
  EXPECT_EQ(revealer->calls, (std::vector<std::pair<std::string, bool>>{
                                 {real_dir + "/a.jpg", false}, {real_dir, true}}));

  const std::string missing = tmp.path() + "/nope.jpg";
  // A missing path is refused with its text, and the revealer is not called.
  EXPECT_EQ(reveal_in_explorer(platform, missing).error().text,
            "경로가 존재하지 않습니다: " + missing);
  // A NUL byte would cut the path to the existing file before it.
  const std::string cut = tmp.path() + "/dir/a.jpg" + std::string(1, '\0') + "x";
  // The check takes the whole string, so the part after the NUL keeps it from naming a.jpg.
  EXPECT_EQ(reveal_in_explorer(platform, cut).error().text, "경로가 존재하지 않습니다: " + cut);
  // Only the two good calls reached the revealer.
  EXPECT_EQ(revealer->calls.size(), 2u);
  // A revealer error is passed on behind a prefix.
  revealer->fail_with = "no handler";
  EXPECT_EQ(reveal_in_explorer(platform, tmp.path() + "/dir").error().text,
            "explorer 실행 실패: no handler");
}

// The tool folder and the exe path come from KIV_BIN_DIR and KIV_EXE, not from the script text, so
// no path is ever quoted into PowerShell.
TEST(WindowsScripts, ScriptsReadValuesFromTheEnvironment) {
  EXPECT_EQ(context_menu_status_script(),
            "Test-Path 'HKCU:\\Software\\Classes\\Directory\\shell\\kiv'");
  // SilentlyContinue lets uninstall succeed when either key is already gone.
  EXPECT_EQ(context_menu_uninstall_script(),
            "Remove-Item -Path 'HKCU:\\Software\\Classes\\Directory\\shell\\kiv' -Recurse -Force "
            "-ErrorAction SilentlyContinue\n"
            "Remove-Item -Path 'HKCU:\\Software\\Classes\\Directory\\Background\\shell\\kiv' "
            "-Recurse -Force -ErrorAction SilentlyContinue\n");
  // Splits the user Path on ';' and appends the folder only when no entry equals it; an empty Path
  // becomes just the folder.
  EXPECT_EQ(add_to_user_path_script(),
            "$ErrorActionPreference = 'Stop'\n"
            "$dir = $env:KIV_BIN_DIR\n"
            "$old = [Environment]::GetEnvironmentVariable('Path', 'User')\n"
            "$parts = if ($old) { $old -split ';' } else { @() }\n"
            "if (-not ($parts | Where-Object { $_ -eq $dir })) {\n"
            "  $new = if ([string]::IsNullOrEmpty($old)) { $dir } else { $old + ';' + $dir }\n"
            "  [Environment]::SetEnvironmentVariable('Path', $new, 'User')\n"
            "}\n");
  // The same keys and command lines the registry round-trip checks, written as one script, with
  // "%V" under Background.
  EXPECT_EQ(context_menu_install_script(), R"ps($ErrorActionPreference = 'Stop'
$exe = $env:KIV_EXE
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv' -Name '(Default)' -Value 'kiv로 처리'
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv' -Name 'Icon' -Value ($exe + ',0')
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv' -Name 'SubCommands' -Value ''
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell' -Force | Out-Null
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\01quick' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\01quick' -Name '(Default)' -Value '빠른 압축 (가로 1920px, q85)'
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\01quick\command' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\01quick\command' -Name '(Default)' -Value ('"' + $exe + '" -w 1920 -q 85 "%1"')
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\02insta' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\02insta' -Name '(Default)' -Value '인스타 정사각 (1080x1080)'
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\02insta\command' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\02insta\command' -Name '(Default)' -Value ('"' + $exe + '" --preset insta "%1"')
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\03web' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\03web' -Name '(Default)' -Value '웹 최적화 (긴변 1920)'
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\03web\command' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\03web\command' -Name '(Default)' -Value ('"' + $exe + '" --preset web -r "%1"')
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\04thumb' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\04thumb' -Name '(Default)' -Value '썸네일 400x400 (라운드)'
New-Item -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\04thumb\command' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\shell\kiv\shell\04thumb\command' -Name '(Default)' -Value ('"' + $exe + '" --preset thumb "%1"')
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv' -Name '(Default)' -Value 'kiv로 처리'
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv' -Name 'Icon' -Value ($exe + ',0')
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv' -Name 'SubCommands' -Value ''
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell' -Force | Out-Null
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\01quick' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\01quick' -Name '(Default)' -Value '빠른 압축 (가로 1920px, q85)'
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\01quick\command' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\01quick\command' -Name '(Default)' -Value ('"' + $exe + '" -w 1920 -q 85 "%V"')
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\02insta' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\02insta' -Name '(Default)' -Value '인스타 정사각 (1080x1080)'
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\02insta\command' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\02insta\command' -Name '(Default)' -Value ('"' + $exe + '" --preset insta "%V"')
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\03web' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\03web' -Name '(Default)' -Value '웹 최적화 (긴변 1920)'
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\03web\command' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\03web\command' -Name '(Default)' -Value ('"' + $exe + '" --preset web -r "%V"')
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\04thumb' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\04thumb' -Name '(Default)' -Value '썸네일 400x400 (라운드)'
New-Item -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\04thumb\command' -Force | Out-Null
Set-ItemProperty -Path 'HKCU:\Software\Classes\Directory\Background\shell\kiv\shell\04thumb\command' -Name '(Default)' -Value ('"' + $exe + '" --preset thumb "%V"')
)ps");
}

TEST(WindowsScripts, PowerShellOutcomes) {
  // When the first field is false, the launch error in the second field becomes the message.
  EXPECT_EQ(powershell_result({false, "denied (os error 5)", 0, "", ""}).error().text,
            "PowerShell 실행 실패: denied (os error 5)");
  // A failing exit takes the error from stderr, trimmed, with the invalid byte 0xFF replaced by
  // U+FFFD.
  EXPECT_EQ(powershell_result({true, "", 1, "out", "  bad\xff\r\n"}).error().text, "bad\uFFFD");
  // A sequence cut short is one replacement, as the JSON writer makes it.
  EXPECT_EQ(powershell_result({true, "", 1, "out", "bad\xE2\x80 x"}).error().text, "bad\uFFFD x");
  // A failure with empty stderr gives an empty text.
  EXPECT_EQ(powershell_result({true, "", 1, "out", ""}).error().text, "");
  // On success the answer is stdout, trimmed.
  EXPECT_EQ(*powershell_result({true, "", 0, " True\r\n", ""}), "True");
  // "TRUE" counts as true regardless of case, but a failed run never does, even when its stdout
  // says "true".
  EXPECT_TRUE(test_path_output_is_true(powershell_result({true, "", 0, "TRUE\n", ""})));
  EXPECT_FALSE(test_path_output_is_true(powershell_result({true, "", 0, "False", ""})));
  EXPECT_FALSE(test_path_output_is_true(powershell_result({true, "", 1, "true", ""})));
  // A file is selected with "/select," and then the quoted path; a folder is passed quoted on its
  // own.
  EXPECT_EQ(explorer_argument("C:\\p\\a.jpg", false), "/select,\"C:\\p\\a.jpg\"");
  EXPECT_EQ(explorer_argument("C:\\p", true), "\"C:\\p\"");
  // A path holding '"' cannot be quoted here, so no argument is made.
  EXPECT_EQ(explorer_argument("C:\\p\\a\"b", true), std::nullopt);
}

}  // namespace
}  // namespace kiv::desktop
