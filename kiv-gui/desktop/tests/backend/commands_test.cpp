// The single-file commands through invoke_handler: dispatch, argument errors, answers.

#include <cstdio>
#include <functional>
#include <stdexcept>

#include "backend/commands.hpp"
#include "backend/source_images.hpp"
#include "backend_harness.hpp"
#include "kiv/version.hpp"

namespace kiv::desktop::test {
using namespace kiv::desktop::backend;
namespace {

namespace fs = std::filesystem;

TEST_F(BackendTest, DispatchIsByExactName) {
  EXPECT_EQ(ok("ping_core", "{}"),
            R"({"version":")" + std::string(kVersion) + R"(","greeting":"kiv-core is alive ✓"})");
  // Ping ignores its arguments: a null value and an object with an unknown key both give the same
  // answer.
  EXPECT_EQ(ok("ping_core", "null"), ok("ping_core", R"({"extra":1})"));
  // Matching is exact. A different case, a trailing space, the empty name and an unregistered name
  // are all unhandled, so call yields no value instead of an error answer.
  for (const char* name : {"Ping_core", "ping_core ", "", "unknown"}) {
    EXPECT_FALSE(call(name, "{}").has_value()) << name;
  }
  // Pins the size of the registered table, so adding or removing a command must update this count.
  EXPECT_EQ(command_names().size(), 20u);
}

// Each row gives a command, arguments that break one key, and the full refusal text. The text
// names that key and the command, followed by the decoder's own reason: a missing key, a wrong
// JSON type, a negative or fractional number for an unsigned field, or a missing field nested
// inside an object.
TEST_F(BackendTest, ArgumentErrorsNameTheKeyAndTheCommand) {
  const struct {
    const char* command;
    const char* args;
    const char* expected;
  } cases[] = {
      {"scan_folder", R"({"recursive":true})",
       "invalid args `path` for command `scan_folder`: missing required key path"},
      {"scan_folder", R"({"path":"/x","recursive":"yes"})",
       "invalid args `recursive` for command `scan_folder`: invalid type: string \"yes\", "
       "expected a boolean"},
      {"make_thumbnail", R"({"path":"/x","maxEdge":-1})",
       "invalid args `maxEdge` for command `make_thumbnail`: invalid value: integer `-1`, "
       "expected u32"},
      {"make_thumbnail", R"({"path":"/x","maxEdge":1.5})",
       "invalid args `maxEdge` for command `make_thumbnail`: invalid type: floating point "
       "`1.5`, expected u32"},
      {"make_files", R"({"paths":["a.jpg",3]})",
       "invalid args `paths` for command `make_files`: invalid type: integer `3`, expected a "
       "string"},
      {"resize_one", R"({"path":"a.jpg","output":"b.jpg","pipeline":{}})",
       "invalid args `pipeline` for command `resize_one`: missing field `resize`"},
      {"preview_pipeline", R"({"path":1,"pipeline":{}})",
       "invalid args `path` for command `preview_pipeline`: invalid type: integer `1`, expected "
       "a string"},
      {"resize_batch", R"({"input":{"resize":{"mode":{"kind":"width","px":10}}}})",
       "invalid args `input` for command `resize_batch`: missing field `files`"},
  };
  // The streamed message prints the failing row, because the table rows have no other label.
  for (const auto& c : cases) {
    EXPECT_EQ(err(c.command, c.args), c.expected) << c.command << " " << c.args;
  }
  // An argument error is answered before any work starts, so no progress event is ever emitted.
  EXPECT_TRUE(events.empty());
}

// Arguments that come as text are read by the command's own thread: the same answers as the
// parsed object, text that is not a JSON object refused with the bridge's texts, on every lane.
TEST_F(BackendTest, ArgumentsHandedOverAsText) {
  for (const char* name : {"ping_core", "scan_folder", "save_user_preset", "resize_batch"}) {
    SCOPED_TRACE(name);
    // Each of these cannot be parsed as JSON: it is empty, unclosed, has an unquoted key, has a
    // trailing extra brace, or is a truncated literal. Each must be answered, not dropped, with
    // the bridge's "invalid arguments: " prefix.
    for (const char* text : {"", "{", "{oops}", "{\"a\":1}}", "nul"}) {
      auto r = call_with_text(name, text);
      ASSERT_TRUE(r.has_value()) << text;
      EXPECT_FALSE(r->ok);
      EXPECT_EQ(r->text.rfind("invalid arguments: ", 0), 0u) << r->text;
    }
    // These parse as JSON but are not objects: an array, a string, null and a number. They share
    // one fixed refusal text.
    for (const char* text : {"[]", "\"x\"", "null", "3"}) {
      auto r = call_with_text(name, text);
      ASSERT_TRUE(r.has_value()) << text;
      EXPECT_EQ(r->text, "invalid arguments: expected a JSON object");
    }
  }
  // Text that parses to an object must reach the same handler and give the same answer, byte for
  // byte, as the pre-parsed path.
  EXPECT_EQ(call_with_text("ping_core", "{}")->text, ok("ping_core", "{}"));
  const std::string dir = tmp.path() + "/scan";
  fs::create_directories(dir);
  write_png(dir + "/a.png", 2, 2);
  const std::string args = "{\"path\":" + q(dir) + ",\"recursive\":false}";
  EXPECT_EQ(call_with_text("scan_folder", args)->text, ok("scan_folder", args));
  // A key missing from text arguments gets the same per-key error as on the parsed path.
  EXPECT_EQ(call_with_text("scan_folder", "{}")->text, err("scan_folder", "{}"));
  // An empty file list is refused through the text path just as through the parsed one.
  auto batch = call_with_text("resize_batch", R"({"input":{"files":[]}})");
  EXPECT_EQ(batch->text, err("resize_batch", R"({"input":{"files":[]}})"));
  EXPECT_TRUE(events.empty());  // a refused batch sends nothing

  // An unknown name is not handled, and its text is left for the caller's own answer.
  std::string text = R"({"keep":1})";
  EXPECT_FALSE(backend->invoke_with_text("unknown", std::move(text), Responder{}));
  // The string was passed by rvalue but must still hold its bytes after an unhandled call, so the
  // caller can answer with it.
  EXPECT_EQ(text, R"({"keep":1})");
}

// The input lists a PNG, a text file, a missing file with an upper-case JPG extension, and the
// same PNG again. The expected answer drops only notes.txt. The missing file stays, with size 0
// and null dimensions, and the duplicate PNG appears twice in input order.
TEST_F(BackendTest, MakeFilesKeepsSupportedNamesInOrder) {
  const std::string png = tmp.file("a.png");
  write_png(png, 30, 20);
  kiv::test::write_bytes(tmp.file("notes.txt"), "hello");
  const std::string missing = tmp.file("missing.JPG");
  const std::string args = "{\"paths\":[" + q(png) + "," + q(tmp.file("notes.txt")) + "," +
                           q(missing) + "," + q(png) + "]}";
  // The expected size comes from the file system, so the test does not depend on how the PNG
  // encoder compresses.
  const std::string size = std::to_string(fs::file_size(png));
  const std::string a = "{\"path\":" + q(png) + ",\"name\":\"a.png\",\"size_bytes\":" + size +
                        ",\"width\":30,\"height\":20}";
  EXPECT_EQ(ok("make_files", args),
            "[" + a + ",{\"path\":" + q(missing) +
                ",\"name\":\"missing.JPG\",\"size_bytes\":0,\"width\":null,\"height\":null}," + a +
                "]");
  // An empty path list gives an empty array, not an error.
  EXPECT_EQ(ok("make_files", R"({"paths":[]})"), "[]");
}

// The bytes are a valid 8 x 8 PNG, yet the answer keeps the real size with null width and height,
// because the name ends in .jpg.
TEST_F(BackendTest, FileInfoOfAPngNamedJpegHasNoSize) {
  const std::string fake = tmp.file("fake.jpg");
  write_png(fake, 8, 8);
  EXPECT_EQ(ok("make_files", "{\"paths\":[" + q(fake) + "]}"),
            "[{\"path\":" + q(fake) + ",\"name\":\"fake.jpg\",\"size_bytes\":" +
                std::to_string(fs::file_size(fake)) + ",\"width\":null,\"height\":null}]");
}

TEST_F(BackendTest, APathHoldingANulByteIsNotTheFileItCutsTo) {
  const std::string png = tmp.file("a.png");
  write_png(png, 8, 8);
  const std::string cut = png + std::string(1, '\0') + ".png";
  EXPECT_EQ(ok("make_files", "{\"paths\":[" + q(cut) + "]}"),
            "[{\"path\":" + q(cut) +
                ",\"name\":\"a.png\\u0000.png\",\"size_bytes\":0,\"width\":null,\"height\":null}]");
  // A folder path with a trailing NUL is reported as not existing, not resolved to tmp itself.
  const std::string dir = tmp.path() + std::string(1, '\0');
  EXPECT_EQ(err("scan_folder", "{\"path\":" + q(dir) + ",\"recursive\":false}"),
            "path does not exist: " + dir);
}

// Covers the scan cases in turn: a missing path is an error, a non-image file gives an empty list
// even when recursive, and an image file path lists just that file. The flat scan skips dir/sub,
// and the recursive scan finds b.png there.
TEST_F(BackendTest, ScanFolder) {
  write_png(tmp.file("dir/a.png"), 4, 4);
  write_png(tmp.file("dir/sub/b.png"), 4, 4);
  kiv::test::write_bytes(tmp.file("dir/notes.txt"), "x");
  const std::string dir = tmp.file("dir");
  EXPECT_EQ(err("scan_folder", "{\"path\":" + q(tmp.file("nope")) + ",\"recursive\":false}"),
            "path does not exist: " + tmp.file("nope"));
  EXPECT_EQ(ok("scan_folder", "{\"path\":" + q(tmp.file("dir/notes.txt")) + ",\"recursive\":true}"),
            "[]");
  EXPECT_NE(ok("scan_folder", "{\"path\":" + q(tmp.file("dir/a.png")) + ",\"recursive\":false}")
                .find("\"name\":\"a.png\""),
            std::string::npos);
  const std::string flat = ok("scan_folder", "{\"path\":" + q(dir) + ",\"recursive\":false}");
  EXPECT_NE(flat.find("a.png"), std::string::npos);
  EXPECT_EQ(flat.find("b.png"), std::string::npos);
  const std::string deep = ok("scan_folder", "{\"path\":" + q(dir) + ",\"recursive\":true}");
  EXPECT_NE(deep.find("b.png"), std::string::npos);
}

// A name that is not UTF-8 reads as text only with a replacement character, and that text may
// be the real name of another file: the scan lists the file its text names, and only once.
TEST_F(BackendTest, ScanLeavesOutNamesThatTextCannotCarry) {
  // \xe9 alone is not valid UTF-8. The second name spells the U+FFFD replacement character in
  // UTF-8, so the lossy text of the first name is exactly the real name of the second file.
  const std::string latin1 = tmp.file("dir/caf\xe9.png");
  const std::string replaced = tmp.file("dir/caf\xef\xbf\xbd.png");
  write_png(latin1, 4, 4);
  // The two files get different sizes, so the 30 x 20 in the expected entry shows which file was
  // read.
  write_png(replaced, 30, 20);
  write_png(tmp.file("dir/sub\xe9/b.png"), 4, 4);  // below a folder whose name is not text
  const std::string size = std::to_string(fs::file_size(replaced));
  const std::string only = "[{\"path\":" + q(replaced) + ",\"name\":\"caf\xef\xbf\xbd.png\"," +
                           "\"size_bytes\":" + size + ",\"width\":30,\"height\":20}]";
  // Both modes must give exactly one entry. The recursive scan also omits sub\xe9/b.png, because
  // its folder name cannot be carried as text.
  for (const char* recursive : {"false", "true"}) {
    EXPECT_EQ(
        ok("scan_folder", "{\"path\":" + q(tmp.file("dir")) + ",\"recursive\":" + recursive + "}"),
        only)
        << "recursive " << recursive;
  }
}

// The edge of the PNG inside a data URL answer, from its IHDR.
std::pair<uint32_t, uint32_t> data_url_size(const std::string& answer) {
  // The answer is a JSON string, so the prefix includes the opening quote, and the substr below
  // drops the closing one.
  const std::string prefix = "\"data:image/png;base64,";
  EXPECT_EQ(answer.rfind(prefix, 0), 0u);
  const std::string b64 = answer.substr(prefix.size(), answer.size() - prefix.size() - 1);
  // Maps a standard base64 character to its 6-bit value. Any character not matched, including '/',
  // falls through to 63.
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    return c == '+' ? 62 : 63;
  };
  std::string bytes;
  // Decodes only whole groups of four characters, each giving three bytes, and stops once 32 bytes
  // are held. That covers the 8-byte signature, 8 bytes of IHDR length and type, then width and
  // height.
  for (size_t i = 0; i + 3 < b64.size() && bytes.size() < 32; i += 4) {
    uint32_t n = 0;
    for (int k = 0; k < 4; ++k)
      n = n << 6 | static_cast<uint32_t>(b64[i + k] == '=' ? 0 : value(b64[i + k]));
    bytes += static_cast<char>(n >> 16);
    bytes += static_cast<char>(n >> 8 & 0xff);
    bytes += static_cast<char>(n & 0xff);
  }
  // Reads a big-endian 32-bit value, as PNG stores IHDR fields.
  auto be32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
           uint32_t(uint8_t(bytes[at + 2])) << 8 | uint32_t(uint8_t(bytes[at + 3]));
  };
  // The width is at offset 16 and the height at 20. With the 3000 x 1500 source, the width is the
  // long edge that the clamp acts on.
  return {be32(16), be32(20)};
}

// maxEdge 0 is raised to 64 for both commands, and 65 and 1024 pass through. For 5000, the
// thumbnail is capped at 1024 and the preview at 2048.
TEST_F(BackendTest, ThumbnailAndPreviewEdgesAreClamped) {
  const std::string png = tmp.file("big.png");
  write_png(png, 3000, 1500);
  const struct {
    uint32_t max_edge;
    uint32_t thumb, preview;
  } cases[] = {{0, 64, 64}, {65, 65, 65}, {1024, 1024, 1024}, {5000, 1024, 2048}};
  // Scale factor 1 keeps the source size, so only maxEdge bounds the result. The save step asks
  // for a small JPEG target, which the preview must not act on.
  const std::string pipeline =
      R"({"resize":{"mode":{"kind":"scale","factor":1}},"save":{"format":"jpeg","target_size_kb":10}})";
  for (const auto& c : cases) {
    const std::string edge = std::to_string(c.max_edge);
    EXPECT_EQ(
        data_url_size(ok("make_thumbnail", "{\"path\":" + q(png) + ",\"maxEdge\":" + edge + "}"))
            .first,
        c.thumb);
    EXPECT_EQ(data_url_size(ok("preview_pipeline", "{\"path\":" + q(png) + ",\"pipeline\":" +
                                                       pipeline + ",\"maxEdge\":" + edge + "}"))
                  .first,
              c.preview);
  }
  // The preview writes nothing, whatever the save options say.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.path()), fs::directory_iterator()), 2);
  // A missing input surfaces as an image error carrying the OS error text, not as a path-check
  // message.
  EXPECT_EQ(err("make_thumbnail", "{\"path\":" + q(tmp.file("none.png")) + ",\"maxEdge\":64}"),
            "image decode/encode error: No such file or directory (os error 2)");
}

// A 100000 x 100000 exact target with upscaling allowed must be refused with the "resize failed: "
// prefix, even though the preview's maxEdge is only 512.
TEST_F(BackendTest, PreviewOfAHugeTargetFailsInsteadOfExhaustingMemory) {
  const std::string png = tmp.file("small.png");
  write_png(png, 4, 4);
  const std::string answer = err(
      "preview_pipeline",
      "{\"path\":" + q(png) +
          R"(,"pipeline":{"resize":{"mode":{"kind":"exact","width":100000,"height":100000},"no_upscale":false}},"maxEdge":512})");
  EXPECT_EQ(answer.rfind("resize failed: ", 0), 0u) << answer;
}

TEST_F(BackendTest, ResizeOneWithStats) {
  const std::string in = tmp.file("in.png");
  write_png(in, 40, 20);
  // The output's folders do not exist yet, so the command must create out/deep before writing.
  const std::string out = tmp.file("out/deep/o.png");
  const std::string pipeline = R"({"resize":{"mode":{"kind":"width","px":20}}})";
  const std::string answer =
      ok("resize_one_with_stats",
         "{\"path\":" + q(in) + ",\"output\":" + q(out) + ",\"pipeline\":" + pipeline + "}");
  // The elapsed time varies from run to run, so only the fixed head of the object and its closing
  // brace are compared.
  const std::string head = "{\"input_bytes\":" + std::to_string(fs::file_size(in)) +
                           ",\"output_bytes\":" + std::to_string(fs::file_size(out)) +
                           ",\"output_path\":" + q(out) + ",\"elapsed_ms\":";
  EXPECT_EQ(answer.substr(0, head.size()), head);
  EXPECT_EQ(answer.back(), '}');
  // The plain command answers JSON null on success and still writes its output file.
  EXPECT_EQ(ok("resize_one", "{\"path\":" + q(in) + ",\"output\":" + q(tmp.file("o2.bmp")) +
                                 ",\"pipeline\":" + pipeline + "}"),
            "null");
  EXPECT_TRUE(fs::exists(tmp.file("o2.bmp")));
  // A failed decode gives the same error text under the stats variant.
  EXPECT_EQ(err("resize_one_with_stats", "{\"path\":" + q(tmp.file("none.png")) + ",\"output\":" +
                                             q(out) + ",\"pipeline\":" + pipeline + "}"),
            "image decode/encode error: No such file or directory (os error 2)");
}

TEST_F(BackendTest, ASingleConversionNeverWritesOntoItsOwnInput) {
  // However the output names the input file (the same text, another spelling, a folder link, a
  // hard link), both commands refuse before anything is written and the input keeps its bytes.
  // A link standing at the output name is a name of its own: it is replaced, the input stays.
  const std::string in = tmp.file("in/photo.png");
  write_png(in, 40, 20);
  // The original bytes are snapshotted so each refusal below can be checked as having left the
  // input untouched.
  const std::string original = kiv::test::read_bytes(in);
  fs::create_directory(tmp.file("in/sub"));
  fs::create_directory_symlink(tmp.file("in"), tmp.file("via"));
  fs::create_hard_link(in, tmp.file("hard.png"));
  fs::create_symlink(in, tmp.file("soft.png"));
  const std::string pipeline = R"({"resize":{"mode":{"kind":"width","px":20}}})";
  // Five spellings reach the input: the path itself, a "." segment, a ".." detour, a folder
  // symlink, and a hard link.
  const std::vector<std::string> same_file = {in, tmp.file("in/./photo.png"),
                                              tmp.file("in/sub/../photo.png"),
                                              tmp.file("via/photo.png"), tmp.file("hard.png")};
  for (const char* command : {"resize_one", "resize_one_with_stats"}) {
    for (const auto& output : same_file) {
      SCOPED_TRACE(std::string(command) + " onto " + output);
      EXPECT_EQ(err(command, "{\"path\":" + q(in) + ",\"output\":" + q(output) +
                                 ",\"pipeline\":" + pipeline + "}"),
                "invalid options: the output file is the input file itself: " + output);
      // Checked after every attempt, so a write by any single variant would be caught at once.
      EXPECT_EQ(kiv::test::read_bytes(in), original);
    }
  }
  // The success answer is not needed here. The checks below show the symlink was replaced by a
  // regular file while its target kept its bytes.
  ok("resize_one", "{\"path\":" + q(in) + ",\"output\":" + q(tmp.file("soft.png")) +
                       ",\"pipeline\":" + pipeline + "}");
  EXPECT_FALSE(fs::is_symlink(tmp.file("soft.png")));
  EXPECT_EQ(kiv::test::read_bytes(in), original);
  // in/ still holds only photo.png and sub, so no stray or temporary file was left beside the
  // input.
  EXPECT_EQ(std::distance(fs::directory_iterator(tmp.file("in")), fs::directory_iterator()), 2);
}

// Only the shape and one built-in entry are checked, so other presets may change freely.
TEST_F(BackendTest, ListPresetsAnswersTheBuiltInList) {
  const std::string list = ok("list_presets", "{}");
  EXPECT_EQ(list.front(), '[');
  EXPECT_NE(list.find("\"name\":\"thumb\""), std::string::npos);
}

// A missing path is refused with the command's own message, and the fake revealer is never
// reached. An existing folder gives null and exactly one recorded call, whose flag is true.
TEST_F(BackendTest, RevealChecksThePathFirst) {
  EXPECT_EQ(err("reveal_in_explorer", "{\"path\":" + q(tmp.file("none")) + "}"),
            "경로가 존재하지 않습니다: " + tmp.file("none"));
  EXPECT_EQ(ok("reveal_in_explorer", "{\"path\":" + q(tmp.path()) + "}"), "null");
  ASSERT_EQ(revealer->calls.size(), 1u);
  EXPECT_TRUE(revealer->calls[0].second);
}

// A file manager that fails by throwing instead of answering.
class ThrowingRevealer final : public FileRevealer {
 public:
  // Set per case before each call. It decides what reveal throws.
  std::function<void()> fail;
  // fail is expected to throw, so the empty status is never returned.
  PlatformStatus reveal(const std::string&, bool) override {
    fail();
    return {};
  }
};

// A separate backend runs with inline commands, so the reject callback has already run when
// invoke_handler returns. The check on rejected relies on that. A std::exception becomes "other: "
// plus its what() text, and any other thrown value becomes a fixed text.
TEST_F(BackendTest, ACommandThatThrowsAnswersWithTheStrayExceptionText) {
  auto thrower = std::make_shared<ThrowingRevealer>();
  Platform platform = make_system_platform();
  platform.revealer = thrower;
  BackendOptions inline_calls;
  inline_calls.inline_commands = true;
  auto own = make_backend(
      platform, [](const std::string&, const std::string&) {}, inline_calls);
  const struct {
    std::function<void()> fail;
    const char* text;
  } cases[] = {
      {[] { throw std::runtime_error("the file manager crashed"); },
       "other: the file manager crashed"},
      {[] { throw 42; }, "other: unknown failure"},
  };
  for (const auto& c : cases) {
    thrower->fail = c.fail;
    std::optional<std::string> rejected;
    // The first callback is success and must not fire. The second one records the rejection text.
    Responder responder{[](std::string) { ADD_FAILURE() << "answered"; },
                        [&](std::string e) { rejected = std::move(e); }};
    // Returning true means the name was handled, even though the handler threw.
    ASSERT_TRUE(own->invoke_handler(
        "reveal_in_explorer", json::parse("{\"path\":" + q(tmp.path()) + "}").value(), responder));
    EXPECT_EQ(rejected, c.text);
  }
}

TEST_F(BackendTest, CliAndContextMenuCommands) {
  // Only the head is checked at first, since the installed list depends on what is already in the
  // home folder.
  EXPECT_EQ(ok("cli_status", "{}").substr(0, 14), "{\"installed\":[");
  // A name of only spaces is refused as empty, which shows the name is trimmed before it is
  // checked.
  EXPECT_EQ(err("cli_install", R"({"name":"  "})"), "이름이 비어 있습니다");
  EXPECT_EQ(ok("context_menu_status", "{}"), "false");
  EXPECT_EQ(
      err("context_menu_install", "{}"),
      "kiv.exe가 ~/.kiv/bin/에 없습니다. 먼저 'CLI 통합' 탭에서 'kiv' 명령어를 등록해 주세요.");
  // Placing the kiv.exe file in ~/.kiv/bin is what lets the context-menu install succeed further
  // down.
  fs::create_directories(home + "/.kiv/bin");
  kiv::test::write_bytes(home + "/.kiv/bin/kiv.exe", "tool");
  // " kiv " is trimmed to kiv, and the answer is the path of the kiv.exe file as a JSON string.
  EXPECT_EQ(ok("cli_install", R"({"name":" kiv "})"), q(home + "/.kiv/bin/kiv.exe"));
  EXPECT_EQ(ok("cli_status", "{}"), "{\"installed\":[\"kiv\"],\"bin_dir\":" +
                                        q(home + "/.kiv/bin") + ",\"on_path\":false}");
  // Install and uninstall flip the status from false to true and back, so status reflects each
  // step.
  EXPECT_EQ(ok("context_menu_install", "{}"), "null");
  EXPECT_EQ(ok("context_menu_status", "{}"), "true");
  EXPECT_EQ(ok("context_menu_uninstall", "{}"), "null");
  EXPECT_EQ(ok("context_menu_status", "{}"), "false");
  EXPECT_EQ(ok("cli_uninstall", R"({"name":"kiv"})"), "null");
}

// Not under the address sanitizer: its shadow memory needs an unlimited address space.
#if !defined(__SANITIZE_ADDRESS__)
// With the address space capped so that a decoded 4096 x 4096 image fits but a second one does
// not, a turned preview and a turned conversion fail alike, as an error of the command.
void preview_and_convert_with_too_little_memory(const std::string& input,
                                                const std::string& output) {
  // A 90-degree turn needs a second full buffer for the rotated image, and under the cap that
  // second allocation is the one that fails.
  PipelineOptions turned;
  turned.rotate = Rotation::cw90;
  SourceImages sources(0);
  // 72u << 20 is 72 MiB. The cap is set in the death-test child, so the runner itself is not
  // limited.
  kiv::test::cap_address_space(72u << 20);
  Answer preview = CommandError{};
  Answer converted = CommandError{};
  // The exit codes report the outcome to the parent: 3 if an exception escaped, 4 if either call
  // succeeded, 5 if their error texts differ, and 0 otherwise with the shared text on stderr.
  try {
    preview = preview_pipeline(input, turned, 512, sources);
    converted = resize_one(input, output, turned);
  } catch (...) {
    std::exit(3);
  }
  if (preview.ok() || converted.ok()) std::exit(4);
  if (preview.error().text != converted.error().text) std::exit(5);
  std::fprintf(stderr, "%s\n", preview.error().text.c_str());
  std::exit(0);
}

TEST_F(BackendTest, APreviewThatCannotBeAllocatedFailsAsTheConversionDoes) {
  const std::string png = tmp.file("big.png");
  write_png(png, 4096, 4096);
  // The threadsafe style re-executes the binary for the child, so the cap and the large
  // allocations stay out of the parent process.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The stderr pattern requires the allocation failure to name the 4096x4096 buffer, as the
  // conversion's own error does.
  EXPECT_EXIT(preview_and_convert_with_too_little_memory(png, tmp.file("out.png")),
              testing::ExitedWithCode(0),
              "image decode/encode error: unable to allocate a 4096x4096 image buffer");
}
#endif

}  // namespace
}  // namespace kiv::desktop::test
