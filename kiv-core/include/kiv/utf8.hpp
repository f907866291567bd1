// Text helpers for the library and the desktop side: UTF-8 decoding and validation (the one
// definition of a valid sequence), the replacement rule for invalid bytes, ASCII case folding.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kiv {

// The code point starting at text[i] and its length in bytes, or nothing when the bytes there
// are not valid UTF-8 (overlong forms, surrogates and values above U+10FFFF are invalid).
inline std::optional<std::pair<char32_t, size_t>> decode_utf8(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) return std::pair<char32_t, size_t>{b0, 1};
  size_t len;
  char32_t c;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    len = 2;
    c = b0 & 0x1f;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    len = 3;
    c = b0 & 0x0f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    len = 4;
    c = b0 & 0x07;
  } else
    return std::nullopt;
  if (i + len > text.size()) return std::nullopt;
  for (size_t k = 1; k < len; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xc0) != 0x80) return std::nullopt;
    c = (c << 6) | (b & 0x3f);
  }
  if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10ffff)) ||
      (c >= 0xd800 && c <= 0xdfff)) {
    return std::nullopt;
  }
  return std::pair<char32_t, size_t>{c, len};
}

// The length of the valid UTF-8 sequence starting at text[i], or 0 when none starts there.
inline size_t utf8_sequence_length(std::string_view text, size_t i) {
  auto d = decode_utf8(text, i);
  return d ? d->second : 0;
}

// Where text[i] starts no valid sequence: how many bytes one replacement character stands for.
// That is the longest prefix there that could still begin a valid sequence, at least one byte
// (the "maximal subpart" rule of lossy_utf8); a byte that can begin nothing stands alone.
inline size_t utf8_maximal_subpart(std::string_view text, size_t i) {
  auto b0 = static_cast<unsigned char>(text[i]);
  size_t len;
  unsigned char lo = 0x80, hi = 0xbf;
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    len = 2;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    len = 3;
    if (b0 == 0xe0) lo = 0xa0;
    if (b0 == 0xed) hi = 0x9f;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    len = 4;
    if (b0 == 0xf0) lo = 0x90;
    if (b0 == 0xf4) hi = 0x8f;
  } else {
    return 1;
  }
  size_t n = 1;
  while (n < len && i + n < text.size()) {
    auto b = static_cast<unsigned char>(text[i + n]);
    if (b < lo || b > hi) break;
    lo = 0x80;
    hi = 0xbf;
    ++n;
  }
  return n;
}

// One step of reading text lossily at i: the code point of the valid sequence there, or, where
// none starts, U+FFFD for the maximal subpart it stands for; and the bytes taken.
struct LossyStep {
  char32_t code_point = 0;
  size_t length = 0;
  bool valid = false;
};
inline LossyStep lossy_utf8_step(std::string_view text, size_t i) {
  if (auto d = decode_utf8(text, i)) return {d->first, d->second, true};
  return {U'\uFFFD', utf8_maximal_subpart(text, i), false};
}

// The one replacement rule for bytes that are not UTF-8 (the JSON writer, the host's script
// literals, process output): one U+FFFD for each maximal ill-formed subpart.
inline std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    LossyStep step = lossy_utf8_step(bytes, i);
    if (step.valid) {
      out.append(bytes.substr(i, step.length));
    } else {
      out += "\xEF\xBF\xBD";
    }
    i += step.length;
  }
  return out;
}

inline bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto d = decode_utf8(text, i);
    if (!d) return false;
    i += d->second;
  }
  return true;
}

inline char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

// Equal when they differ at most in the letter case of ASCII letters.
inline bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

}  // namespace kiv
