// The built-in shell, dialog and file-system services as one table of operations, free of any
// toolkit: what needs one (file choosers, message boxes, the system's opener) sits behind
// NativeServices, which the GTK side implements in gtk_services.cpp.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/bridge.hpp"

namespace kiv::desktop::host {

class Window;

// One extension filter of a file chooser: its shown name and its file-name patterns.
struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.[pP][nN][gG]", ...
};

struct OpenFileRequest {
  std::string title;
  bool directory = false;  // a folder is chosen, never with filters
  bool multiple = false;   // never with directory
  std::string default_path;
  std::vector<FileFilter> filters;
};

struct SaveFileRequest {
  std::string title;
  std::string default_path;  // the folder and the suggested name
  std::vector<FileFilter> filters;
};

enum class MessageKind { info, warning, error, question };

struct MessageRequest {
  MessageKind kind = MessageKind::info;
  std::string title;  // empty: the toolkit's own
  std::string message;
};

// The toolkit's half of the services. Each call answers through done exactly once, on the
// main loop; parent is the calling window, or null.
class NativeServices {
 public:
  virtual ~NativeServices() = default;
  // The chosen paths; nothing when the chooser was cancelled.
  virtual void choose_open(Window* parent, const OpenFileRequest& request,
                           std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  // The chosen path; nothing when cancelled or when no path was chosen.
  virtual void choose_save(Window* parent, const SaveFileRequest& request,
                           std::function<void(std::optional<std::string>)> done) = 0;
  // yes: a question was answered yes.
  virtual void show_message(Window* parent, const MessageRequest& request,
                            std::function<void(bool yes)> done) = 0;
  // Hands uri to the operating system's handler; empty error text: opened.
  virtual void open_uri(const std::string& uri, std::function<void(std::string error)> done) = 0;
};

// The service of this name over the table: an operation without a row answers
// unavailable_text. The shell and dialog services carry their page scripts.
Service builtin_service(std::string_view name, std::shared_ptr<NativeServices> native);

}  // namespace kiv::desktop::host
