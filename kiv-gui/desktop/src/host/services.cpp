// The operation table of the shell, dialog and file-system services: argument reading, the
// services' own refusals and the answers they write.
#include "host/services.hpp"

#include <utility>
#include <vector>

#include "config/permissions.hpp"
#include "host/dialog_filters.hpp"
#include "host/scripts.hpp"
#include "kiv/json.hpp"
#include "kiv/utf8.hpp"

namespace kiv::desktop::host {
namespace {

const json::Value* member(const json::Value& args, std::string_view key) {
  const json::Value* v = args.find(key);
  return v && !v->is_null() ? v : nullptr;
}

std::string text_or(const json::Value& args, std::string_view key, std::string fallback) {
  const json::Value* v = member(args, key);
  return v && v->type() == json::Type::string ? v->as_string() : fallback;
}

bool flag(const json::Value& args, std::string_view key) {
  const json::Value* v = member(args, key);
  return v && v->type() == json::Type::boolean && v->as_bool();
}

// The extension filters of a chooser; a filter with no usable extension is left out.
std::vector<FileFilter> read_filters(const json::Value& args) {
  std::vector<FileFilter> out;
  const json::Value* filters = member(args, "filters");
  if (!filters || filters->type() != json::Type::array) return out;
  for (const json::Value& f : filters->items()) {
    if (f.type() != json::Type::object) continue;
    FileFilter filter{text_or(f, "name", ""), {}};
    if (const json::Value* exts = member(f, "extensions");
        exts && exts->type() == json::Type::array)
      for (const json::Value& e : exts->items())
        if (e.type() == json::Type::string)
          if (std::optional<std::string> pattern = extension_glob(e.as_string()))
            filter.patterns.push_back(std::move(*pattern));
    if (!filter.patterns.empty()) out.push_back(std::move(filter));
  }
  return out;
}

std::string path_or_null(const std::optional<std::string>& path) {
  json::Writer w;
  if (path)
    w.string(*path);
  else
    w.null();
  return w.take();
}

void shell_open(ServiceCall& call, NativeServices& native) {
  const json::Value* path = call.args.find("path");
  if (!path || path->type() != json::Type::string) {
    call.responder.reject("missing field `path`");
    return;
  }
  if (member(call.args, "with")) {
    call.responder.reject("opening with a named program is not allowed");
    return;
  }
  if (!config::shell_open_allowed(path->as_string())) {
    call.responder.reject("the target is not allowed to be opened: " + path->as_string());
    return;
  }
  native.open_uri(path->as_string(), [r = call.responder](std::string error) {
    if (error.empty())
      r.resolve("null");
    else
      r.reject(error);
  });
}

void dialog_open(ServiceCall& call, NativeServices& native) {
  OpenFileRequest request;
  request.directory = flag(call.args, "directory");
  request.multiple = flag(call.args, "multiple") && !request.directory;
  request.title = text_or(call.args, "title", request.directory ? "Select a folder" : "Open");
  request.default_path = text_or(call.args, "defaultPath", "");
  if (!request.directory) request.filters = read_filters(call.args);
  native.choose_open(
      call.window, request,
      [r = call.responder,
       multiple = request.multiple](std::optional<std::vector<std::string>> paths) {
        // The page holds paths as text: a name that is not UTF-8 would reach it with
        // replacement characters, naming another file or none, so it is left out.
        if (paths) std::erase_if(*paths, [](const std::string& p) { return !is_valid_utf8(p); });
        if (!paths) {
          r.resolve("null");
        } else if (!multiple) {
          r.resolve(path_or_null(paths->empty() ? std::nullopt : std::optional(paths->front())));
        } else {
          json::Writer w;
          w.begin_array();
          for (const std::string& p : *paths) w.string(p);
          w.end_array();
          r.resolve(w.take());
        }
      });
}

void dialog_save(ServiceCall& call, NativeServices& native) {
  SaveFileRequest request;
  request.title = text_or(call.args, "title", "Save");
  request.default_path = text_or(call.args, "defaultPath", "");
  request.filters = read_filters(call.args);
  native.choose_save(call.window, request, [r = call.responder](std::optional<std::string> path) {
    r.resolve(path_or_null(path));
  });
}

// A message (OK) or a yes/no question; the question answers true only for yes.
void message_box(ServiceCall& call, NativeServices& native, bool question) {
  std::string kind = text_or(call.args, "kind", "info");
  MessageRequest request;
  request.kind = question            ? MessageKind::question
                 : kind == "warning" ? MessageKind::warning
                 : kind == "error"   ? MessageKind::error
                                     : MessageKind::info;
  request.title = text_or(call.args, "title", "");
  request.message = text_or(call.args, "message", "");
  native.show_message(call.window, request, [r = call.responder, question](bool yes) {
    r.resolve(question ? (yes ? "true" : "false") : "null");
  });
}

void dialog_message(ServiceCall& call, NativeServices& native) { message_box(call, native, false); }
void dialog_confirm(ServiceCall& call, NativeServices& native) { message_box(call, native, true); }

// Every operation names a path, and no path is in the file-system scope: the page reads and
// writes files only through the program's commands.
void fs_any(ServiceCall& call, NativeServices&) {
  const json::Value* path = call.args.find("path");
  if (!path || path->type() != json::Type::string) {
    call.responder.reject("missing field `path`");
    return;
  }
  call.responder.reject("path not allowed by the file-system scope: " + path->as_string());
}

// One row of the table: the operation, the key the permission tables must grant for it, and
// what it does (reads the arguments, refuses what is not allowed, hands the work to native and
// answers through call.responder exactly once).
struct ServiceOperation {
  std::string_view service;  // "shell", "dialog", "fs"
  std::string_view name;     // "*": every operation of the service
  std::string_view grant;    // empty: "<service>.<name>"
  void (*run)(ServiceCall& call, NativeServices& native);
};

const ServiceOperation kOperations[] = {
    {"shell", "open", "", shell_open},
    {"dialog", "open", "", dialog_open},
    {"dialog", "save", "", dialog_save},
    {"dialog", "message", "", dialog_message},
    // The yes/no question is granted through the message operation.
    {"dialog", "confirm", "dialog.message", dialog_confirm},
    {"fs", "*", "", fs_any},
};

const ServiceOperation* find_operation(std::string_view service, std::string_view op) {
  for (const ServiceOperation& row : kOperations)
    if (row.service == service && (row.name == op || row.name == "*")) return &row;
  return nullptr;
}

}  // namespace

Service builtin_service(std::string_view name, std::shared_ptr<NativeServices> native) {
  Service s;
  s.name = std::string(name);
  if (name == "shell") s.page_script = kShellPageScript;
  if (name == "dialog") s.page_script = kDialogPageScript;
  s.permission_key = [service = s.name](std::string_view op) {
    const ServiceOperation* row = find_operation(service, op);
    return row && !row->grant.empty() ? std::string(row->grant) : service + "." + std::string(op);
  };
  s.handle = [service = s.name, native = std::move(native)](ServiceCall call) {
    const ServiceOperation* row = find_operation(service, call.op);
    if (!row) {
      call.responder.reject(unavailable_text(service + "." + call.op));
      return;
    }
    row->run(call, *native);
  };
  return s;
}

}  // namespace kiv::desktop::host
