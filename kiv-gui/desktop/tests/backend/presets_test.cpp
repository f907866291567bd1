// User preset files and the application folders through invoke_handler.
#include "backend/preset_store.hpp"
#include "backend_harness.hpp"

namespace kiv::desktop::test {
namespace {

namespace fs = std::filesystem;

std::string preset_json(const std::string& name) {
  return "{\"preset\":{\"name\":" + q(name) + R"(,"resize":{"mode":{"kind":"width","px":800}}}})";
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
  kiv::test::write_bytes(dir + "/x.y.json", R"({"name":"Z","resize":{"mode":["width",5]}})");

  const std::string list = ok("list_user_presets", "{}");
  std::vector<std::string> names;
  for (size_t at = 0; (at = list.find("{\"name\":", at)) != std::string::npos; ++at) {
    size_t start = at + 9;
    names.push_back(list.substr(start, list.find('"', start) - start));
  }
  EXPECT_EQ(names, (std::vector<std::string>{"", "B", "Z", "a", "thumb", "가족", "여행"}));

  EXPECT_EQ(ok("delete_user_preset", R"({"name":"thumb"})"), "null");
  EXPECT_FALSE(fs::exists(dir + "/thumb.json"));
  EXPECT_EQ(ok("delete_user_preset", R"({"name":"thumb"})"), "null");
  EXPECT_EQ(ok("delete_user_preset", R"({"name":"가족"})"), "null");
  EXPECT_TRUE(fs::exists(dir + "/" + sanitize_preset_name("여행") + ".json"));
  EXPECT_NE(err("delete_user_preset", R"({"name":"folder"})").find("(os error "),
            std::string::npos);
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
