// Routing of page calls: commands unchecked, service operations checked against the grants.
#include "host/bridge.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/permissions.hpp"

using namespace kiv::desktop;
using namespace kiv::desktop::host;

namespace {

// One settled outcome of a call: value holds what resolve gave, error what reject gave, and count
// how many times either fired, so a test can require exactly one answer.
struct Answer {
  std::optional<std::string> value, error;
  int count = 0;
};

// The first callback of the Responder is the success path and the second the failure path. Both
// capture a by reference, so the Answer must outlive every run of the Responder, including runs
// from a task that is handed off and run later.
Responder recorder(Answer& a) {
  return Responder{[&a](std::string v) {
                     a.value = std::move(v);
                     ++a.count;
                   },
                   [&a](std::string e) {
                     a.error = std::move(e);
                     ++a.count;
                   }};
}

// A Bridge over the default grants, a command handler that takes only two names, and a dialog
// service. The vectors record what reached the handler and the service, so a test can show that a
// refused call reached neither.
struct Fixture {
  // Declared before bridge, so it is constructed before bridge is built from it, since members are
  // initialized in declaration order.
  config::PermissionAuthority permissions = config::default_permissions();
  std::vector<std::string> commands_seen, texts_seen, ops_seen;
  // Commands get their arguments as the page's text; this one answers with what it was given.
  Bridge bridge{permissions, [this](const std::string& name, std::string&& args_json, Responder r) {
                  // These two names let the refusal test check how a thrown exception becomes an
                  // answer. A std::exception gives "internal error: " plus its text, and a thrown
                  // int gives "internal error: unknown failure". Neither is recorded, because the
                  // throw comes before push_back.
                  if (name == "throws") throw std::runtime_error("bad state");
                  if (name == "throws_int") throw 42;
                  // Returning false tells the bridge the name is no command. The bridge then
                  // answers "command ... not found", or first refuses arguments that are not an
                  // object.
                  if (name != "ping_core" && name != "echo_args") return false;
                  commands_seen.push_back(name);
                  texts_seen.push_back(std::move(args_json));
                  // ping_core answers the literal "{}". echo_args answers its argument text quoted
                  // as a JSON string, so the test sees the exact bytes that came in, e.g.
                  // {"path":"/a/b c.png"} comes back as that text inside quotes.
                  r.resolve(name == "ping_core" ? "{}" : kiv::json::quote(texts_seen.back()));
                  return true;
                }};
  Fixture() {
    Service dialog;
    dialog.name = "dialog";
    // Maps each operation to the grant it needs: "confirm" maps to "dialog.message", and any other
    // op maps to "dialog." plus the op, e.g. "open" maps to "dialog.open".
    dialog.permission_key = [](std::string_view op) {
      return "dialog." + std::string(op == "confirm" ? "message" : op);
    };
    // Logs the op and resolves "true". An empty ops_seen after refusals shows that the service
    // never ran.
    dialog.handle = [this](ServiceCall call) {
      ops_seen.push_back(call.op);
      call.responder.resolve("true");
    };
    bridge.add_service(dialog);
  }
  // Passes a null window and expects exactly one answer as soon as handle returns. This bridge is
  // built without a hand-off function, and every call here, unknown commands included, is answered
  // before handle returns.
  Answer send(const std::string& kind, const std::string& name, const std::string& args,
              const std::string& label = "main") {
    Answer a;
    bridge.handle(PageMessage{kind, name, args}, label, nullptr, recorder(a));
    EXPECT_EQ(a.count, 1) << name;
    return a;
  }
};

}  // namespace

TEST(Bridge, CommandsReachTheHandlerWithoutAnyPermissionCheck) {
  Fixture f;
  // The window label does not matter for the program's own commands.
  for (const char* label : {"main", "other"}) {
    Answer a = f.send("command", "ping_core", "{}", label);
    EXPECT_EQ(a.value, "{}") << label;
  }
  // The space and slashes in the path reach the handler and come back unchanged.
  Answer a = f.send("command", "echo_args", R"({"path":"/a/b c.png"})");
  EXPECT_EQ(a.value, kiv::json::quote(R"({"path":"/a/b c.png"})"));
  // Only calls the handler accepted are recorded, in call order, whichever window label sent them.
  EXPECT_EQ(f.commands_seen, (std::vector<std::string>{"ping_core", "ping_core", "echo_args"}));
}

// The bridge reads no command's arguments (the main loop never parses them): the text reaches
// the handler as sent, and the handler's own reading refuses what is not an object.
TEST(Bridge, CommandArgumentsReachTheHandlerUnread) {
  Fixture f;
  // An empty text, text that is not JSON, an array and trailing whitespace all reach echo_args
  // byte for byte, because the handler takes them before the bridge would read anything.
  for (const char* args : {"", "{oops}", "[]", R"({"a": [1, 2]} )"}) {
    Answer a = f.send("command", "echo_args", args);
    EXPECT_EQ(a.value, kiv::json::quote(args));
  }
  EXPECT_EQ(f.texts_seen, (std::vector<std::string>{"", "{oops}", "[]", R"({"a": [1, 2]} )"}));
}

TEST(Bridge, RefusalsCarryTheirText) {
  Fixture f;
  struct Case {
    const char* kind;
    const char* name;
    const char* args;
    const char* label;
    const char* error;
  };
  // The same "[]" that echo_args takes is refused for an unknown name, so arguments are checked
  // only once the handler declines. A denial names the op as sent ("dialog.confirm"), not its
  // grant key. "app.name" gets past the grants but has no service registered.
  const Case cases[] = {
      {"command", "no_such_command", "{}", "main", "command no_such_command not found"},
      {"command", "no_such_command", "[]", "main", "invalid arguments: expected a JSON object"},
      {"service", "dialog.open", "\"x\"", "main", "invalid arguments: expected a JSON object"},
      {"service", "window.show", "{}", "main",
       "permission denied: window.show is not granted to window \"main\""},
      {"service", "dialog.open", "{}", "other",
       "permission denied: dialog.open is not granted to window \"other\""},
      {"service", "dialog.confirm", "{}", "other",
       "permission denied: dialog.confirm is not granted to window \"other\""},
      {"service", "nothing", "{}", "main",
       "permission denied: nothing is not granted to window \"main\""},
      {"service", "app.name", "{}", "main", "app.name is not available on this platform"},
      {"other", "ping_core", "{}", "main", "malformed bridge message"},
      {"command", "throws", "{}", "main", "internal error: bad state"},
      {"command", "throws_int", "{}", "main", "internal error: unknown failure"},
  };
  for (const Case& c : cases) {
    Answer a = f.send(c.kind, c.name, c.args, c.label);
    EXPECT_EQ(a.error, c.error) << c.name;
  }
  // Every refusal ended before the handler recorded anything or the service ran.
  EXPECT_TRUE(f.commands_seen.empty());
  EXPECT_TRUE(f.ops_seen.empty());
}

TEST(Bridge, ArgumentsThatAreNotJsonAreRefusedBeforeAnyServiceRuns) {
  Fixture f;
  // Each text is either no JSON at all or JSON followed by extra characters. rfind(prefix, 0) == 0
  // checks that the error starts with "invalid arguments: ".
  for (const char* args : {"", "{", "{oops}", "{\"a\":1}}", "nul"}) {
    for (const auto& [kind, name] :
         {std::pair{"service", "dialog.open"}, std::pair{"command", "no_such_command"}}) {
      Answer a = f.send(kind, name, args);
      ASSERT_TRUE(a.error.has_value()) << args;
      EXPECT_EQ(a.error->rfind("invalid arguments: ", 0), 0u) << *a.error;
    }
  }
  EXPECT_TRUE(f.ops_seen.empty());
}

TEST(Bridge, GrantedServiceOperationsReachTheirService) {
  Fixture f;
  // "true" is the fixture service's fixed answer, which shows the call got through the grant.
  EXPECT_EQ(f.send("service", "dialog.open", "{\"multiple\":true}").value, "true");
  // The yes/no question is granted through the message operation.
  EXPECT_EQ(f.send("service", "dialog.confirm", "{\"message\":\"?\"}").value, "true");
  EXPECT_EQ(f.ops_seen, (std::vector<std::string>{"open", "confirm"}));
}

TEST(Bridge, ServicePageScriptsKeepRegistrationOrder) {
  config::PermissionAuthority permissions = config::default_permissions();
  // The empty command handler is never called, because this test sends no messages.
  Bridge bridge(permissions, {});
  // Service is built here from name, page script and two empty members. page_scripts keeps the
  // non-empty scripts in registration order, so "fs" with its empty script adds nothing.
  bridge.add_service(Service{"shell", "one();", {}, {}});
  bridge.add_service(Service{"fs", "", {}, {}});
  bridge.add_service(Service{"dialog", "two();", {}, {}});
  EXPECT_EQ(bridge.page_scripts(), (std::vector<std::string>{"one();", "two();"}));
}

// The main loop reads no argument text of any size: an unknown command's arguments are read by
// the task handed off the caller's thread, and a service's arguments, short by nature, are
// refused unread above the limit.
TEST(Bridge, NoArgumentTextIsReadOnTheCallersThread) {
  // Collects the tasks the bridge hands off instead of running them, so the test decides when that
  // work runs.
  std::vector<std::function<void()>> handed_off;
  config::PermissionAuthority permissions = config::default_permissions();
  std::vector<std::string> titles;
  Bridge bridge(
      permissions, [](const std::string&, std::string&&, Responder) { return false; },
      [&handed_off](std::function<void()> task) { handed_off.push_back(std::move(task)); });
  Service dialog;
  dialog.name = "dialog";
  dialog.handle = [&titles](ServiceCall call) {
    // find("title") is dereferenced without a check, which works here because only the at-limit
    // text, which has a title, is expected to reach the service.
    titles.push_back(call.args.find("title")->as_string());
    call.responder.resolve("null");
  };
  bridge.add_service(dialog);

  // For an unknown command nothing is answered during handle: count stays 0 and exactly one task
  // is queued. Running that task gives the error, an object check for "[]" and "not found" for
  // "{}".
  for (const auto& [args, error] :
       {std::pair<std::string, std::string>{"[]", "invalid arguments: expected a JSON object"},
        {"{}", "command no_such_command not found"}}) {
    Answer a;
    bridge.handle(PageMessage{"command", "no_such_command", args}, "main", nullptr, recorder(a));
    EXPECT_EQ(a.count, 0) << args;
    ASSERT_EQ(handed_off.size(), 1u);
    handed_off.front()();
    handed_off.clear();
    EXPECT_EQ(a.error, error);
  }

  // The framing is {"title":" (10 bytes) plus "} (2 bytes), 12 in all. So at_limit is exactly
  // kServiceArgumentLimit bytes and over_limit is one byte more.
  const std::string at_limit =
      "{\"title\":\"" + std::string(kServiceArgumentLimit - 12, 'x') + "\"}";
  const std::string over_limit =
      "{\"title\":\"" + std::string(kServiceArgumentLimit - 11, 'x') + "\"}";
  ASSERT_EQ(at_limit.size(), kServiceArgumentLimit);
  Answer fits, refused;
  bridge.handle(PageMessage{"service", "dialog.open", at_limit}, "main", nullptr, recorder(fits));
  bridge.handle(PageMessage{"service", "dialog.open", over_limit}, "main", nullptr,
                recorder(refused));
  EXPECT_EQ(fits.value, "null");
  // The longer text is refused by its length before it is parsed. titles holds one entry, so the
  // service ran only for at_limit, and service calls hand nothing off.
  EXPECT_EQ(refused.error, "invalid arguments: longer than 65536 bytes");
  EXPECT_EQ(titles.size(), 1u);
  EXPECT_TRUE(handed_off.empty());
}
