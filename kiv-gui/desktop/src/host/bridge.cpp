// Routing of the page's calls to the command handler and to the services.
#include "host/bridge.hpp"

#include <exception>
#include <string>
#include <utility>

namespace kiv::desktop::host {

std::string unknown_command_text(std::string_view name) {
  return "command " + std::string(name) + " not found";
}

std::string permission_denied_text(std::string_view op, std::string_view window_label) {
  return "permission denied: " + std::string(op) + " is not granted to window \"" +
         std::string(window_label) + "\"";
}

std::string unavailable_text(std::string_view op) {
  return std::string(op) + " is not available on this platform";
}

Bridge::Bridge(const config::PermissionAuthority& permissions, CommandHandler commands,
               OffMainLoop off_main)
    : permissions_(permissions), commands_(std::move(commands)), off_main_(std::move(off_main)) {}

void Bridge::add_service(Service service) { services_.push_back(std::move(service)); }

std::vector<std::string> Bridge::page_scripts() const {
  std::vector<std::string> out;
  for (const Service& s : services_)
    if (!s.page_script.empty()) out.push_back(s.page_script);
  return out;
}

void Bridge::handle(PageMessage msg, const std::string& window_label, Window* window,
                    Responder responder) const {
  // A handler that throws must not take the event loop down; the page gets the failure as
  // its answer (a handler that had already answered keeps its first answer).
  Responder fallback = responder;
  try {
    route(msg, window_label, window, std::move(responder));
  } catch (...) {
    fallback.reject("internal error: " + stray_exception_text(std::current_exception()));
  }
}

void Bridge::route(PageMessage& msg, const std::string& window_label, Window* window,
                   Responder responder) const {
  if (msg.kind == "command") {
    // The program's own commands carry no permission entries and are never checked. Their
    // arguments, however big, are handed over as text and read off the main loop.
    Responder copy = responder;
    if (commands_ && commands_(msg.name, std::move(msg.args_json), std::move(copy))) return;
    // Not a command (the text is still there): refused as before, arguments first, read off
    // the main loop, since the text may be of any size.
    auto refuse = [name = std::move(msg.name), args = std::move(msg.args_json),
                   responder = std::move(responder)] {
      try {
        auto parsed = read_call_arguments(args);
        responder.reject(parsed ? unknown_command_text(name) : std::move(parsed).error());
      } catch (...) {
        responder.reject("internal error: " + stray_exception_text(std::current_exception()));
      }
    };
    if (off_main_)
      off_main_(std::move(refuse));
    else
      refuse();
    return;
  }
  if (msg.kind != "service") {
    responder.reject("malformed bridge message");
    return;
  }
  if (msg.args_json.size() > kServiceArgumentLimit) {
    responder.reject("invalid arguments: longer than " + std::to_string(kServiceArgumentLimit) +
                     " bytes");
    return;
  }
  auto parsed = read_call_arguments(msg.args_json);
  if (!parsed) {
    responder.reject(std::move(parsed).error());
    return;
  }

  size_t dot = msg.name.find('.');
  std::string service = msg.name.substr(0, dot);
  std::string op = dot == std::string::npos ? std::string() : msg.name.substr(dot + 1);
  const Service* target = nullptr;
  for (const Service& s : services_)
    if (s.name == service) target = &s;

  std::string key = target && target->permission_key ? target->permission_key(op) : msg.name;
  if (!permissions_.allows(key, window_label)) {
    responder.reject(permission_denied_text(msg.name, window_label));
    return;
  }
  if (!target || !target->handle) {
    responder.reject(unavailable_text(msg.name));
    return;
  }
  target->handle(ServiceCall{op, std::move(*parsed), window, std::move(responder)});
}

}  // namespace kiv::desktop::host
