// The shell, dialog and file-system operations over a fake of the toolkit's half: what each
// reads from its arguments, what it refuses, and the answer it writes.
#include "host/services.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/scripts.hpp"
#include "kiv/json.hpp"

using namespace kiv::desktop;
using namespace kiv::desktop::host;

namespace {

// Records what the services asked for; the test answers the pending chooser or message box.
struct FakeNative final : NativeServices {
  // The request each service asked for, in order. Refusal tests require all of these to stay
  // empty.
  std::vector<OpenFileRequest> opens;
  std::vector<SaveFileRequest> saves;
  std::vector<MessageRequest> messages;
  std::vector<std::string> opened;
  // An empty text is taken as success: the first shell test answers "null" with it left empty.
  std::string open_error;  // what the opener answers
  // Each stored callback stands for a chooser or box that is still open. The test calls it later
  // to pick the choice, and until then the service has not answered.
  std::function<void(std::optional<std::vector<std::string>>)> open_done;
  std::function<void(std::optional<std::string>)> save_done;
  std::function<void(bool)> message_done;

  void choose_open(Window*, const OpenFileRequest& request,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override {
    opens.push_back(request);
    open_done = std::move(done);
  }
  void choose_save(Window*, const SaveFileRequest& request,
                   std::function<void(std::optional<std::string>)> done) override {
    saves.push_back(request);
    save_done = std::move(done);
  }
  void show_message(Window*, const MessageRequest& request,
                    std::function<void(bool)> done) override {
    messages.push_back(request);
    message_done = std::move(done);
  }
  // Unlike the dialogs, the opener answers at once, inside the call.
  void open_uri(const std::string& uri, std::function<void(std::string)> done) override {
    opened.push_back(uri);
    done(open_error);
  }
};

struct Answer {
  std::optional<std::string> value, error;
  int count = 0;
};

// The three built-in services all share one FakeNative, so a test can inspect every native request
// in one place.
struct Fixture {
  std::shared_ptr<FakeNative> native = std::make_shared<FakeNative>();
  Service shell = builtin_service("shell", native);
  Service dialog = builtin_service("dialog", native);
  Service fs = builtin_service("fs", native);
  Answer answer;

  // The text is parsed first, and ASSERT stops the test on malformed text instead of calling the
  // service. The window is null. A dialog call leaves count at 0 until the test runs the stored
  // callback.
  void call(const Service& service, const std::string& op, const std::string& args) {
    auto parsed = kiv::json::parse(args);
    ASSERT_TRUE(parsed) << args;
    service.handle(ServiceCall{op, std::move(*parsed), nullptr,
                               Responder{[this](std::string v) {
                                           answer.value = std::move(v);
                                           ++answer.count;
                                         },
                                         [this](std::string e) {
                                           answer.error = std::move(e);
                                           ++answer.count;
                                         }}});
  }
};

}  // namespace

// Each case gets a fresh Fixture, so a request recorded by one case cannot hide or fake another's.
TEST(Services, RefusalsCarryTheirTextAndReachNoNativeService) {
  struct Case {
    const char* service;
    const char* op;
    const char* args;
    const char* error;
  };
  // A non-string or null path counts as missing. Any non-null "with" is refused. A file: URI and a
  // plain path are refused for shell.open. An unknown op, even an empty one, is named as
  // service.op. fs refuses paths outside its scope before doing anything else.
  const Case cases[] = {
      {"shell", "open", "{}", "missing field `path`"},
      {"shell", "open", R"({"path":7})", "missing field `path`"},
      {"shell", "open", R"({"path":"https://example.com","with":"firefox"})",
       "opening with a named program is not allowed"},
      {"shell", "open", R"({"path":"file:///etc/passwd"})",
       "the target is not allowed to be opened: file:///etc/passwd"},
      {"shell", "open", R"({"path":"/home/user/a.png"})",
       "the target is not allowed to be opened: /home/user/a.png"},
      {"shell", "execute", R"({"path":"https://example.com"})",
       "shell.execute is not available on this platform"},
      {"dialog", "ask", "{}", "dialog.ask is not available on this platform"},
      {"dialog", "", "{}", "dialog. is not available on this platform"},
      {"fs", "read_text_file", "{}", "missing field `path`"},
      {"fs", "exists", R"({"path":null})", "missing field `path`"},
      {"fs", "read_text_file", R"({"path":"/etc/hostname"})",
       "path not allowed by the file-system scope: /etc/hostname"},
      {"fs", "write_file", R"({"path":"/tmp/x"})",
       "path not allowed by the file-system scope: /tmp/x"},
  };
  for (const Case& c : cases) {
    Fixture f;
    // Picks the service by its name in the case.
    const Service& s = c.service == std::string("shell")    ? f.shell
                       : c.service == std::string("dialog") ? f.dialog
                                                            : f.fs;
    f.call(s, c.op, c.args);
    EXPECT_EQ(f.answer.count, 1) << c.service << "." << c.op << " " << c.args;
    EXPECT_EQ(f.answer.error, c.error) << c.service << "." << c.op << " " << c.args;
    EXPECT_TRUE(f.native->opened.empty());
    EXPECT_TRUE(f.native->opens.empty() && f.native->saves.empty() && f.native->messages.empty());
  }
}

TEST(Services, ShellOpensAllowedTargetsAndPassesTheOpenersFailureOn) {
  Fixture f;
  // A null "with" counts as absent.
  f.call(f.shell, "open", R"({"path":"mailto:contact@quellorn.dev","with":null})");
  EXPECT_EQ(f.native->opened, (std::vector<std::string>{"mailto:contact@quellorn.dev"}));
  EXPECT_EQ(f.answer.value, "null");

  Fixture failing;
  failing.native->open_error = "no handler for https";
  failing.call(failing.shell, "open", R"({"path":"https://example.com"})");
  // The opener's failure text is passed on as the error, and count 1 shows it is the only answer.
  EXPECT_EQ(failing.answer.error, "no handler for https");
  EXPECT_EQ(failing.answer.count, 1);
}

TEST(Services, OpenDialogReadsTitleModeStartAndFilters) {
  Fixture f;
  // Entries that are not objects or have no "extensions" list are dropped. Each extension goes
  // through extension_glob, and "*", "a b" and the number 3 give nothing. A filter left with no
  // pattern is dropped, and a missing name becomes "".
  f.call(f.dialog, "open", R"({"multiple":true,"defaultPath":"/home/user","filters":[
      {"name":"Images","extensions":["png","JPG","*"]},
      {"name":"Nothing usable","extensions":["a b",3]},
      {"name":"No list"},
      "not an object",
      {"extensions":["webp"]}]})");
  ASSERT_EQ(f.native->opens.size(), 1u);
  const OpenFileRequest& r = f.native->opens[0];
  // "Open" is the title when none is given.
  EXPECT_EQ(r.title, "Open");
  EXPECT_FALSE(r.directory);
  EXPECT_TRUE(r.multiple);
  EXPECT_EQ(r.default_path, "/home/user");
  ASSERT_EQ(r.filters.size(), 2u);
  EXPECT_EQ(r.filters[0].name, "Images");
  EXPECT_EQ(r.filters[0].patterns, (std::vector<std::string>{"*.[pP][nN][gG]", "*.[jJ][pP][gG]"}));
  EXPECT_EQ(r.filters[1].name, "");
  EXPECT_EQ(r.filters[1].patterns, (std::vector<std::string>{"*.[wW][eE][bB][pP]"}));
  EXPECT_EQ(f.answer.count, 0);  // answered only when the chooser closes

  Fixture folder;
  folder.call(folder.dialog, "open",
              R"({"directory":true,"multiple":true,"title":7,
                  "filters":[{"name":"Images","extensions":["png"]}]})");
  ASSERT_EQ(folder.native->opens.size(), 1u);
  const OpenFileRequest& d = folder.native->opens[0];
  // In folder mode multiple is forced off and filters are dropped.
  EXPECT_EQ(d.title, "Select a folder");  // a title that is no text is left out
  EXPECT_TRUE(d.directory);
  EXPECT_FALSE(d.multiple);  // a folder chooser picks one
  EXPECT_TRUE(d.filters.empty());

  Fixture titled;
  titled.call(titled.dialog, "open", R"({"title":"원본 선택","multiple":"yes"})");
  EXPECT_EQ(titled.native->opens.at(0).title, "원본 선택");
  // A "multiple" that is not a boolean counts as false.
  EXPECT_FALSE(titled.native->opens.at(0).multiple);
}

TEST(Services, OpenDialogAnswersFollowTheChoiceAndTheMode) {
  struct Case {
    const char* args;
    std::optional<std::vector<std::string>> chosen;
    const char* answer;
  };
  // In single mode the answer is one quoted path or null, and an empty choice is null too. In
  // multiple mode the answer is an array, with "[]" for an empty choice and null only for a
  // cancelled one. A directory chooser answers in single mode. Names that are not UTF-8 are
  // dropped, so single mode gives null and multiple mode keeps only the valid names.
  const Case cases[] = {
      {"{}", std::nullopt, "null"},
      {"{}", std::vector<std::string>{"/a/b c.png"}, "\"/a/b c.png\""},
      {"{}", std::vector<std::string>{}, "null"},
      {R"({"multiple":true})", std::nullopt, "null"},
      {R"({"multiple":true})", std::vector<std::string>{"/a.png", "/b\"q.png"},
       R"(["/a.png","/b\"q.png"])"},
      {R"({"multiple":true})", std::vector<std::string>{}, "[]"},
      {R"({"directory":true,"multiple":true})", std::vector<std::string>{"/photos"}, "\"/photos\""},
      // A name that is not UTF-8 has no text that names it (its text with replacement
      // characters may name another file): such a choice is left out.
      {"{}", std::vector<std::string>{"/a/caf\xe9.png"}, "null"},
      {R"({"directory":true})", std::vector<std::string>{"/caf\xe9"}, "null"},
      {R"({"multiple":true})", std::vector<std::string>{"/a/caf\xe9.png", "/a/caf\xc3\xa9.png"},
       "[\"/a/caf\xc3\xa9.png\"]"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.call(f.dialog, "open", c.args);
    ASSERT_TRUE(f.native->open_done) << c.args;
    f.native->open_done(c.chosen);
    EXPECT_EQ(f.answer.count, 1) << c.args;
    EXPECT_EQ(f.answer.value, c.answer) << c.args;
  }
}

TEST(Services, SaveDialogReadsItsArgumentsAndAnswersThePathOrNull) {
  Fixture f;
  // title, defaultPath and filters are read just as for the open dialog. The answer is the chosen
  // path quoted, or null when cancelled.
  f.call(f.dialog, "save", R"({"title":"내보내기","defaultPath":"/out/a.webp",
                              "filters":[{"name":"WebP","extensions":["webp"]}]})");
  ASSERT_EQ(f.native->saves.size(), 1u);
  EXPECT_EQ(f.native->saves[0].title, "내보내기");
  EXPECT_EQ(f.native->saves[0].default_path, "/out/a.webp");
  ASSERT_EQ(f.native->saves[0].filters.size(), 1u);
  EXPECT_EQ(f.native->saves[0].filters[0].patterns,
            (std::vector<std::string>{"*.[wW][eE][bB][pP]"}));
  f.native->save_done(std::string("/out/b.webp"));
  EXPECT_EQ(f.answer.value, "\"/out/b.webp\"");

  Fixture cancelled;
  cancelled.call(cancelled.dialog, "save", "{}");
  // "Save" is the title when none is given.
  EXPECT_EQ(cancelled.native->saves.at(0).title, "Save");
  EXPECT_TRUE(cancelled.native->saves.at(0).filters.empty());
  cancelled.native->save_done(std::nullopt);
  EXPECT_EQ(cancelled.answer.value, "null");
}

TEST(Services, MessagesAndQuestionsPickTheirKindAndAnswer) {
  struct Case {
    const char* op;
    const char* args;
    MessageKind kind;
    bool yes;
    const char* answer;
  };
  // "message" takes "warning" or "error", and any other kind, "question" included, falls back to
  // info. It answers null whichever button was pressed. "confirm" always asks a question, whatever
  // its kind, and answers true or false from the choice.
  const Case cases[] = {
      {"message", R"({"message":"끝났습니다"})", MessageKind::info, false, "null"},
      {"message", R"({"kind":"warning"})", MessageKind::warning, true, "null"},
      {"message", R"({"kind":"error"})", MessageKind::error, false, "null"},
      {"message", R"({"kind":"question"})", MessageKind::info, true, "null"},
      {"message", R"({"kind":"fatal"})", MessageKind::info, false, "null"},
      {"confirm", R"({"kind":"error","message":"지울까요?"})", MessageKind::question, true, "true"},
      {"confirm", "{}", MessageKind::question, false, "false"},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.call(f.dialog, c.op, c.args);
    ASSERT_EQ(f.native->messages.size(), 1u) << c.op << " " << c.args;
    EXPECT_EQ(f.native->messages[0].kind, c.kind) << c.op << " " << c.args;
    f.native->message_done(c.yes);
    EXPECT_EQ(f.answer.value, c.answer) << c.op << " " << c.args;
  }
  Fixture f;
  f.call(f.dialog, "message", R"({"title":"Corvela","message":"저장했습니다"})");
  EXPECT_EQ(f.native->messages.at(0).title, "Corvela");
  EXPECT_EQ(f.native->messages.at(0).message, "저장했습니다");
  Fixture plain;
  plain.call(plain.dialog, "message", "{}");
  // A missing title or message is passed on as an empty text.
  EXPECT_EQ(plain.native->messages.at(0).title, "");
  EXPECT_EQ(plain.native->messages.at(0).message, "");
}

TEST(Services, GrantKeysAndPageScripts) {
  Fixture f;
  struct Case {
    const Service* service;
    const char* op;
    const char* key;
  };
  // The key is the service name, a dot and the op, except "confirm", which maps to dialog.message
  // as in the bridge fixture.
  const Case cases[] = {
      {&f.dialog, "confirm", "dialog.message"},  // the question rides on the message grant
      {&f.dialog, "message", "dialog.message"},
      {&f.dialog, "open", "dialog.open"},
      {&f.dialog, "ask", "dialog.ask"},
      {&f.shell, "open", "shell.open"},
      {&f.fs, "read_text_file", "fs.read_text_file"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.service->permission_key(c.op), c.key) << c.op;
  EXPECT_EQ(f.shell.name, "shell");
  EXPECT_EQ(f.shell.page_script, kShellPageScript);
  EXPECT_EQ(f.dialog.page_script, kDialogPageScript);
  // fs has no page script, so the bridge's page_scripts leaves it out.
  EXPECT_EQ(f.fs.page_script, "");
}
