// Routing of the page's calls: the program's commands go to the command handler unchecked;
// service operations run only when the permission tables grant them to the calling window.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "config/permissions.hpp"
#include "kiv/desktop/backend.hpp"
#include "kiv/json.hpp"

namespace kiv::desktop::host {

// The program's own commands: answers a known name exactly once and returns true, returns
// false for a name it does not know, leaving the text as it was. The arguments come as the
// page's JSON text, unread: the handler reads them off the main loop (Backend::invoke_with_text).
using CommandHandler =
    std::function<bool(const std::string& name, std::string&& args_json, Responder)>;

class Window;

// Runs a task off the caller's thread (the main loop), where the page's argument text is read.
using OffMainLoop = std::function<void(std::function<void()> task)>;

// The longest argument text a service takes: its arguments (a path, a title, a dialog's
// filters) are short by nature, and a longer text is refused without being read.
inline constexpr size_t kServiceArgumentLimit = 64 * 1024;

// One service operation call: the operation name within its service, its arguments, the
// calling window and the one answer.
struct ServiceCall {
  std::string op;
  json::Value args;
  Window* window = nullptr;
  Responder responder;
};

struct Service {
  std::string name;         // "dialog", "shell", "fs", ...
  std::string page_script;  // added to every page of every window; may be empty
  // The operation key checked against the grants; defaults to "<name>.<op>".
  std::function<std::string(std::string_view op)> permission_key;
  std::function<void(ServiceCall)> handle;
};

// What a page sent: kind "command" or "service", a name, and the argument object as JSON text.
struct PageMessage {
  std::string kind;
  std::string name;
  std::string args_json;
};

class Bridge {
 public:
  // off_main runs the reading of an unknown command's arguments; without one it runs on the
  // calling thread.
  Bridge(const config::PermissionAuthority& permissions, CommandHandler commands,
         OffMainLoop off_main = {});

  void add_service(Service service);
  // The scripts of the registered services, in registration order.
  std::vector<std::string> page_scripts() const;

  // Answers msg exactly once through responder. window_label names the calling window;
  // window may be null in tests.
  void handle(PageMessage msg, const std::string& window_label, Window* window,
              Responder responder) const;

 private:
  void route(PageMessage& msg, const std::string& window_label, Window* window,
             Responder responder) const;

  const config::PermissionAuthority& permissions_;
  CommandHandler commands_;
  OffMainLoop off_main_;
  std::vector<Service> services_;
};

// Error texts of the bridge itself.
std::string unknown_command_text(std::string_view name);
std::string permission_denied_text(std::string_view op, std::string_view window_label);
// "{op} is not available on this platform", for an operation no service here carries out.
std::string unavailable_text(std::string_view op);

}  // namespace kiv::desktop::host
