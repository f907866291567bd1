// The UI's contract, written from the command table, the batch event names, the option records'
// wire names, the default suffix and the format table.
#include "backend/ui_contract.hpp"

#include <string_view>
#include <vector>

#include "backend/batch_events.hpp"
#include "backend/command_table.hpp"
#include "kiv/formats.hpp"
#include "kiv/json.hpp"
#include "kiv/option_readers.hpp"

namespace kiv::desktop::backend {

namespace {

// `["a", "b"]`: the texts quoted, on one line.
template <class Texts>
std::string text_list(const Texts& texts) {
  std::string out = "[";
  for (std::string_view t : texts) {
    if (out.size() > 1) out += ", ";
    out += json::quote(t);
  }
  return out + "]";
}

// The same with one text a line, for long lists.
template <class Texts>
std::string text_lines(const Texts& texts) {
  std::string out = "[\n";
  for (std::string_view t : texts) out += "  " + json::quote(t) + ",\n";
  return out + "]";
}

// A constant array of texts and the union type of its members.
std::string text_array(std::string_view name, std::string_view type, const std::string& list) {
  return "export const " + std::string(name) + " = " + list + " as const;\nexport type " +
         std::string(type) + " = (typeof " + std::string(name) + ")[number];\n";
}

// The same for the wire names of one enumeration of the option records.
template <class E>
std::string wire_name_array(std::string_view name, std::string_view type) {
  return text_array(name, type, text_list(option_wire_names<E>()));
}

// The save formats the window offers (its format list and the default-format setting); the
// others come only with presets.
constexpr OutputFormat kChoosableFormats[] = {OutputFormat::jpeg, OutputFormat::png,
                                              OutputFormat::webp};

}  // namespace

std::string ui_contract_typescript() {
  std::string out =
      "// Written by the build from the backend's command table and batch events and the "
      "library's\n// wire names and format table (kiv_make_ui_contract); edit those, not this "
      "file.\n";

  std::vector<std::string_view> names;
  for (const Command& c : command_table()) names.push_back(c.name);
  out += "\n/** Every command, in the order of the backend's command table. */\n";
  out += text_array("commandNames", "CommandName", text_lines(names));
  out += "\n/** The keys of each command's arguments, in the order the backend decodes them. */\n";
  out += "export const commandArgumentKeys = {\n";
  for (const Command& c : command_table()) {
    out += "  " + json::quote(c.name) + ": " + text_list(c.body.keys) + ",\n";
  }
  out += "} as const;\n";

  out += "\n/** The events of a running batch. */\n";
  out += text_array("batchEventNames", "BatchEventName", text_list(batch_event_names()));

  out += "\n/** The wire names of the option records' enumerations, in the library's order. */\n";
  out += wire_name_array<ResizeKind>("resizeModeKinds", "ResizeModeKind");
  out += wire_name_array<ResizeFilter>("resizeFilters", "ResizeFilter");
  out += wire_name_array<Rotation>("rotations", "Rotation");
  out += wire_name_array<WatermarkPosition>("watermarkPositions", "WatermarkPosition");
  out += wire_name_array<NamingKind>("namingKinds", "NamingKind");
  out += wire_name_array<ConflictPolicy>("conflictPolicies", "ConflictPolicy");
  out +=
      "\n/** What a batch's outputs named by the suffix mode get when the batch gives no suffix. "
      "*/\n";
  out += "export const defaultSuffix = " + json::quote(kDefaultSuffix) + ";\n";

  const auto formats = output_format_names();
  out += "\n/** The output formats by their names in the save options. */\n";
  out += text_array("outputFormats", "OutputFormat", text_list(formats));
  std::vector<std::string_view> choosable;
  for (OutputFormat f : kChoosableFormats) choosable.push_back(formats[static_cast<size_t>(f)]);
  out += "\n/** The save formats the window offers; the others come only with presets. */\n";
  out += text_array("saveFormatChoices", "SaveFormatChoice", text_list(choosable));
  out += "\n/** The extension of a file written in each format. */\n";
  out += "export const writtenExtensions = {\n";
  std::vector<std::string_view> listed;
  for (const FormatRow& row : kFormatTable) {
    out += "  " + json::quote(formats[static_cast<size_t>(row.encoder)]) + ": " +
           json::quote(row.written) + ",\n";
    for (const FormatExtension& e : row.extensions) {
      if (e.listed) listed.push_back(e.name);
    }
  }
  out += "} as const;\nexport type WrittenFormat = keyof typeof writtenExtensions;\n";
  out +=
      "\n/** The extensions (lower case) that the folder scan lists and the file picker offers. "
      "*/\n";
  out += "export const listedExtensions = " + text_list(listed) + " as const;\n";
  return out;
}

}  // namespace kiv::desktop::backend
