// The texts of the damage libjpeg warns about, by message code and by the words of the message.
#include "decode/jpeg_damage.hpp"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

// jpeglib.h needs size_t and FILE declared first; jerror.h names the arithmetic decoder's
// warning only after jpeglib.h has brought in the configuration.
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

namespace kiv::decode::detail {
namespace {

// Whether text is what printf would make of format: each conversion stands for a run of letters
// and digits (the numbers of libjpeg's warnings).
bool worded_as(const char* format, std::string_view text) {
  size_t at = 0;
  for (const char* f = format; *f != '\0'; ++f) {
    if (*f != '%') {
      if (at >= text.size() || text[at] != *f) return false;
      ++at;
      continue;
    }
    while (f[1] != '\0' && std::strchr("0123456789l", f[1]) != nullptr) ++f;  // width, length
    if (f[1] == '\0') return false;
    ++f;
    const size_t start = at;
    while (at < text.size() && std::isalnum(static_cast<unsigned char>(text[at]))) ++at;
    if (at == start) return false;
  }
  return at == text.size();
}

// The message code whose words the text is, among libjpeg's own messages.
std::optional<int> message_code(std::string_view text) {
  jpeg_error_mgr err;
  jpeg_std_error(&err);
  for (int code = 0; code <= err.last_jpeg_message; ++code) {
    const char* format = err.jpeg_message_table[code];
    if (format != nullptr && worded_as(format, text)) return code;
  }
  return std::nullopt;
}

// The marker code at the end of a warning that names one ("... before marker 0xd2").
int last_marker(std::string_view text) {
  const size_t at = text.rfind("0x");
  if (at == std::string_view::npos) return -1;
  return static_cast<int>(std::strtol(std::string(text.substr(at + 2)).c_str(), nullptr, 16));
}

}  // namespace

const char* jpeg_damage_text(int msg_code) {
  switch (msg_code) {
    case JWRN_HIT_MARKER:
      return "the JPEG image data stops at a marker before the image is complete";
    case JWRN_MUST_RESYNC:
      return "the JPEG image data is damaged: a restart marker is missing";
    case JWRN_HUFF_BAD_CODE:
      return "the JPEG image data is damaged: a Huffman code that its table does not hold";
    case JWRN_ARITH_BAD_CODE:
      return "the JPEG image data is damaged: an invalid arithmetic code";
    default:
      return nullptr;
  }
}

const char* jpeg_damage_text(std::string_view message) {
  const auto code = message_code(message);
  if (!code) return nullptr;
  if (*code == JWRN_EXTRANEOUS_DATA) {
    const int marker = last_marker(message);
    return marker >= JPEG_RST0 && marker <= JPEG_RST0 + 7 ? jpeg_damage_text(JWRN_MUST_RESYNC)
                                                          : nullptr;
  }
  return jpeg_damage_text(*code);
}

}  // namespace kiv::decode::detail
