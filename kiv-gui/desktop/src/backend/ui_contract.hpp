// The UI's contract with the backend as one TypeScript module: the command names with their
// argument keys, the batch event names, the option records' wire names, the default suffix and
// the format facts the UI needs, made from the tables that the backend and the library run on. The
// build writes it into the UI's source tree (kiv_make_ui_contract) and the UI imports it instead of
// keeping copies (private to the backend).
#pragma once

#include <string>

namespace kiv::desktop::backend {

// The module's whole text.
std::string ui_contract_typescript();

}  // namespace kiv::desktop::backend
