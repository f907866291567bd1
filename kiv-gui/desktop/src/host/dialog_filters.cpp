// Extension patterns for the dialogs' file filters.
#include "host/dialog_filters.hpp"

namespace kiv::desktop::host {

// Each ASCII letter becomes a bracket pair of both cases and each digit stays as it is, so "Jpg2"
// gives "*.[jJ][pP][gG]2"; an empty extension gives nothing.
std::optional<std::string> extension_glob(std::string_view ext) {
  if (ext.empty()) return std::nullopt;
  std::string pattern = "*.";
  for (char c : ext) {
    bool lower = c >= 'a' && c <= 'z', upper = c >= 'A' && c <= 'Z';
    if (lower || upper) {
      // An upper-case letter is shifted down first, so 'G' and 'g' both yield l = 'g' and u = 'G'.
      char l = lower ? c : static_cast<char>(c - 'A' + 'a');
      char u = static_cast<char>(l - 'a' + 'A');
      pattern += '[';
      pattern += l;
      pattern += u;
      pattern += ']';
    } else if (c >= '0' && c <= '9') {
      pattern += c;
    } else {
      // One character outside letters and digits, such as '.' or '*', discards the whole extension
      // rather than skipping that character.
      return std::nullopt;
    }
  }
  return pattern;
}

}  // namespace kiv::desktop::host
