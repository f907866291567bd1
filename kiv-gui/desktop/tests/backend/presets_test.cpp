// User preset files and the application folders through invoke_handler.
#include <sys/stat.h>

#include "backend/preset_store.hpp"
#include "backend_harness.hpp"

namespace kiv::desktop::test {
using namespace kiv::desktop::backend;
namespace {

namespace fs = std::filesystem;

std::string preset_json(const std::string& name) {
  return "{\"preset\":{\"name\":" + q(name) + R"(,"resize":{"mode":{"kind":"width","px":800}}}})";
}

// The text of a JSON string answer that holds no escapes (the paths of these tests).
std::string unquote(const std::string& answer) {
  EXPECT_GE(answer.size(), 2u);
  EXPECT_EQ(answer.find('\\'), std::string::npos);
  return answer.substr(1, answer.size() - 2);
}

TEST(SanitizePresetName, ReplacedCharactersAddAHashOfTheName) {
  EXPECT_EQ(sanitize_preset_name(""), "preset");
  EXPECT_EQ(sanitize_preset_name("thumb"), "thumb");
  EXPECT_EQ(sanitize_preset_name("Web-1.0_x"), "Web-1.0_x");
  EXPECT_EQ(sanitize_preset_name(".."), "..");
  // Two different Korean names keep two different files.
  const std::string a = sanitize_preset_name("가족"), b = sanitize_preset_name("여행");
  EXPECT_EQ(a.substr(0, 3), "__-");
  EXPECT_EQ(a.size(), 11u);
  EXPECT_NE(a, b);
  EXPECT_EQ(sanitize_preset_name("a/b\\c:d e").substr(0, 10), "a_b_c_d_e-");
}

TEST_F(BackendTest, AppDirs) {
  const std::string config = home + "/.config/kiv";
  EXPECT_EQ(ok("get_app_dirs", "{}"), "{\"config_dir\":" + q(config) +
                                          ",\"presets_dir\":" + q(config + "/presets") +
                                          ",\"log_dir\":" + q(config + "/logs") + "}");
  EXPECT_TRUE(fs::is_directory(config + "/presets"));
  EXPECT_TRUE(fs::is_directory(config + "/logs"));
}

TEST_F(BackendTest, SaveListDelete) {
  const std::string dir = home + "/.config/kiv/presets";
  EXPECT_EQ(ok("list_user_presets", "{}"), "[]");
  EXPECT_FALSE(fs::exists(dir));  // listing creates nothing

  EXPECT_EQ(ok("save_user_preset", preset_json("thumb")), q(dir + "/thumb.json"));
  EXPECT_EQ(ok("save_user_preset", preset_json("thumb")), q(dir + "/thumb.json"));
  EXPECT_EQ(ok("save_user_preset", preset_json("")), q(dir + "/preset.json"));
  ok("save_user_preset", preset_json("a"));
  ok("save_user_preset", preset_json("B"));
  ok("save_user_preset", preset_json("가족"));
  ok("save_user_preset", preset_json("여행"));
  const std::string text = kiv::test::read_bytes(dir + "/thumb.json");
  EXPECT_EQ(text.substr(0, 19), "{\n  \"name\": \"thumb\"");
  EXPECT_NE(text.back(), '\n');

  // Files the list must pass over.
  kiv::test::write_bytes(dir + "/bom.json", "\xEF\xBB\xBF" + text);
  kiv::test::write_bytes(dir + "/two.json", text + text);
  kiv::test::write_bytes(dir + "/upper.JSON", text);
  kiv::test::write_bytes(dir + "/.json", text);
  kiv::test::write_bytes(dir + "/x.json.bak", text);
  kiv::test::write_bytes(dir + "/dup.json",
                         R"({"name":"d","name":"e","resize":{"mode":{"kind":"width","px":1}}})");
  kiv::test::write_bytes(dir + "/big.json", text.substr(0, text.size() - 1) + ",\"pad\":\"" +
                                                std::string(kMaxPresetFileBytes, 'x') + "\"}");
  fs::create_directories(dir + "/folder.json");
  // A link to a regular file is read (a dotfile manager keeps its files so); a link to a FIFO,
  // a device or a file past the limit is passed over as the file itself would be.
  kiv::test::write_bytes(tmp.path() + "/elsewhere.json",
                         R"({"name":"linked","resize":{"mode":["width",5]}})");
  fs::create_symlink(tmp.path() + "/elsewhere.json", dir + "/linked.json");
  ASSERT_EQ(::mkfifo((tmp.path() + "/pipe").c_str(), 0600), 0);
  fs::create_symlink(tmp.path() + "/pipe", dir + "/fifo.json");
  fs::create_symlink("/dev/zero", dir + "/device.json");
  fs::create_symlink(dir + "/big.json", dir + "/big-link.json");
  kiv::test::write_bytes(dir + "/x.y.json", R"({"name":"Z","resize":{"mode":["width",5]}})");

  const std::string list = ok("list_user_presets", "{}");
  std::vector<std::string> names;
  for (size_t at = 0; (at = list.find("{\"name\":", at)) != std::string::npos; ++at) {
    size_t start = at + 9;
    names.push_back(list.substr(start, list.find('"', start) - start));
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"", "B", "Z", "a", "linked", "thumb", "가족", "여행"}));

  EXPECT_EQ(ok("delete_user_preset", R"({"name":"thumb"})"), "null");
  EXPECT_FALSE(fs::exists(dir + "/thumb.json"));
  EXPECT_EQ(ok("delete_user_preset", R"({"name":"thumb"})"), "null");
  EXPECT_EQ(ok("delete_user_preset", R"({"name":"가족"})"), "null");
  EXPECT_TRUE(fs::exists(dir + "/" + sanitize_preset_name("여행") + ".json"));
  EXPECT_NE(err("delete_user_preset", R"({"name":"folder"})").find("(os error "),
            std::string::npos);
}

// Names whose file names collide: a name typed as another's stored file name, and "" against
// "preset". Each save keeps the other preset; each delete removes only its own name's file.
TEST_F(BackendTest, PresetsWhoseFileNamesCollideKeepEachOther) {
  const std::string dir = home + "/.config/kiv/presets";
  const auto names_listed = [&] {
    const std::string list = ok("list_user_presets", "{}");
    std::vector<std::string> names;
    for (size_t at = 0; (at = list.find("{\"name\":", at)) != std::string::npos; ++at) {
      const size_t start = at + 9;
      names.push_back(list.substr(start, list.find('"', start) - start));
    }
    return names;
  };
  const std::string korean_file = sanitize_preset_name("가족");
  const struct {
    std::string first, second;
  } cases[] = {{"가족", korean_file}, {korean_file, "가족"}, {"", "preset"}, {"preset", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " / " + c.second);
    fs::remove_all(dir);
    const std::string first_path = unquote(ok("save_user_preset", preset_json(c.first)));
    const std::string second_path = unquote(ok("save_user_preset", preset_json(c.second)));
    EXPECT_NE(first_path, second_path);
    EXPECT_EQ(fs::path(second_path).parent_path(), fs::path(dir));
    // Saving again lands on the same files.
    EXPECT_EQ(unquote(ok("save_user_preset", preset_json(c.second))), second_path);
    EXPECT_EQ(unquote(ok("save_user_preset", preset_json(c.first))), first_path);
    std::vector<std::string> both = {c.first, c.second};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(names_listed(), both);

    // Deleting one leaves the other, and the name freed is not taken by the next save.
    EXPECT_EQ(ok("delete_user_preset", "{\"name\":" + q(c.second) + "}"), "null");
    EXPECT_EQ(names_listed(), std::vector<std::string>{c.first});
    EXPECT_EQ(ok("delete_user_preset", "{\"name\":" + q(c.second) + "}"), "null");
    EXPECT_EQ(names_listed(), std::vector<std::string>{c.first});
    EXPECT_EQ(unquote(ok("save_user_preset", preset_json(c.first))), first_path);
    EXPECT_EQ(ok("delete_user_preset", "{\"name\":" + q(c.first) + "}"), "null");
    EXPECT_EQ(names_listed(), std::vector<std::string>{});
  }
}

// A file whose preset has another name is neither replaced nor removed under this name; a
// gap left by a deleted preset does not make the next save write a second file.
TEST_F(BackendTest, PresetFilesHoldingOtherNamesAreKept) {
  const std::string dir = home + "/.config/kiv/presets";
  fs::create_directories(dir);
  kiv::test::write_bytes(dir + "/foo.json", R"({"name":"bar","resize":{"mode":["width",5]}})");
  EXPECT_EQ(ok("delete_user_preset", R"({"name":"foo"})"), "null");
  EXPECT_TRUE(fs::exists(dir + "/foo.json"));
  EXPECT_EQ(ok("delete_user_preset", R"({"name":"bar"})"), "null");
  EXPECT_TRUE(fs::exists(dir + "/foo.json"));  // not named after "bar"

  const std::string foo = unquote(ok("save_user_preset", preset_json("foo")));
  EXPECT_NE(foo, dir + "/foo.json");
  EXPECT_NE(kiv::test::read_bytes(dir + "/foo.json").find("\"bar\""), std::string::npos);
  fs::remove(dir + "/foo.json");
  EXPECT_EQ(unquote(ok("save_user_preset", preset_json("foo"))), foo);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

  // A file that holds no preset is no preset's: saving over it is as before.
  kiv::test::write_bytes(dir + "/junk.json", "not json");
  EXPECT_EQ(unquote(ok("save_user_preset", preset_json("junk"))), dir + "/junk.json");
}

// Every preset that is saved can be listed: a preset whose file would pass the size the list
// reads is refused, and the file saved before stays.
TEST_F(BackendTest, APresetTooLargeToListIsNotSaved) {
  const auto with_description = [](size_t length) {
    return R"({"preset":{"name":"long","description":")" + std::string(length, 'd') +
           R"(","resize":{"mode":{"kind":"width","px":800}}}})";
  };
  const std::string path = unquote(ok("save_user_preset", with_description(1)));
  const size_t fill = kMaxPresetFileBytes - (fs::file_size(path) - 1);
  EXPECT_EQ(unquote(ok("save_user_preset", with_description(fill))), path);
  EXPECT_EQ(fs::file_size(path), kMaxPresetFileBytes);
  EXPECT_NE(ok("list_user_presets", "{}").find("\"long\""), std::string::npos);

  EXPECT_EQ(err("save_user_preset", with_description(fill + 1)),
            "the preset file would be larger than the 1 MiB limit");
  EXPECT_EQ(fs::file_size(path), kMaxPresetFileBytes);
  EXPECT_NE(ok("list_user_presets", "{}").find("\"long\""), std::string::npos);
}

TEST_F(BackendTest, PresetsPathThatIsAFileFailsTheList) {
  fs::create_directories(home + "/.config/kiv");
  kiv::test::write_bytes(home + "/.config/kiv/presets", "x");
  EXPECT_EQ(err("list_user_presets", "{}"), "Not a directory (os error 20)");
  EXPECT_EQ(err("save_user_preset", preset_json("a")), "Not a directory (os error 20)");
}

TEST_F(BackendTest, AFailedSaveLeavesNoPartialFile) {
  const std::string dir = home + "/.config/kiv/presets";
  fs::create_directories(dir + "/x.json");
  EXPECT_EQ(err("save_user_preset", preset_json("x")), "Is a directory (os error 21)");
  // Only the folder that was in the way: no temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace kiv::desktop::test
