// Byte-order helpers of the test codecs: writing 16-, 24- and 32-bit values and reading 16- and
// 32-bit ones, CRC-32.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kiv::test {

using Bytes = std::vector<uint8_t>;

// Each `char` converts to `uint8_t` modulo 256, so bytes of 0x80 and above keep their bit pattern.
inline Bytes to_bytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Low byte first, using only the low 16 bits of `v`. For example, `put_le16(s, 0x12345)` appends
// 0x45 then 0x23.
inline void put_le16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>((v >> 8) & 0xff);
}
// The low 16 bits go through `put_le16` and bits 16–23 follow, so 0xABCDEF is written as EF CD AB.
inline void put_le24(std::string& s, uint32_t v) {
  put_le16(s, v & 0xffff);
  s += static_cast<char>((v >> 16) & 0xff);
}
inline void put_le32(std::string& s, uint32_t v) {
  put_le16(s, v & 0xffff);
  put_le16(s, v >> 16);
}
inline void put_be16(std::string& s, uint32_t v) {
  s += static_cast<char>((v >> 8) & 0xff);
  s += static_cast<char>(v & 0xff);
}
// High half first, each half big-endian, so 0x01020304 is written as 01 02 03 04.
inline void put_be32(std::string& s, uint32_t v) {
  put_be16(s, v >> 16);
  put_be16(s, v & 0xffff);
}

// None of the readers check bounds. The caller must ensure `at+1` (16-bit) or `at+3` (32-bit) lies
// inside `b`.
inline uint32_t be16(const Bytes& b, size_t at) { return (uint32_t{b[at]} << 8) | b[at + 1]; }
inline uint32_t be32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
         b[at + 3];
}
inline uint32_t le16(const Bytes& b, size_t at) {
  return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8);
}
inline uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | (le16(b, at + 2) << 16); }

// The same over a file's bytes held in a string.
inline uint32_t be32(const std::string& s, size_t at) {
  // Going through `unsigned char` keeps bytes of 0x80 and above from sign-extending into the upper
  // bits.
  auto b = [&](size_t i) { return uint32_t{static_cast<unsigned char>(s[at + i])}; };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// A bitwise reflected CRC-32: it starts from all ones and inverts the result. `0u - (crc & 1)` is
// all ones when the low bit is set and zero otherwise, so the polynomial is XORed in only on those
// steps, without a branch.
inline uint32_t crc32_of(const std::string& bytes) {
  uint32_t crc = 0xffffffffu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

}  // namespace kiv::test
