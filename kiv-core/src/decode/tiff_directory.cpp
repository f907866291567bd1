// The first TIFF directory, classic or BigTIFF, read entry by entry without libtiff.
#include "decode/tiff_directory.hpp"

#include <tiff.h>

#include <algorithm>

namespace kiv::decode::detail {
namespace {

// libtiff refuses a directory of more entries than this before reading any of their values.
constexpr uint64_t kMaxEntries = 4096;

// Bytes of one value of each TIFF field type; 0 for a type libtiff passes over.
unsigned type_bytes(uint64_t type) {
  // Unknown types map to 0, so the caller skips their values.
  switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
      return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
      return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
      return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8:
      return 8;
    default:
      return 0;
  }
}

// The values of these strip and tile tables are counted at 8 bytes each, whatever their stored
// type.
bool strile_table(uint64_t tag) {
  return tag == TIFFTAG_STRIPOFFSETS || tag == TIFFTAG_STRIPBYTECOUNTS ||
         tag == TIFFTAG_TILEOFFSETS || tag == TIFFTAG_TILEBYTECOUNTS;
}

}  // namespace

std::optional<StoredDirectory> read_stored_directory(Reader& reader) {
  uint8_t head[16] = {};
  // Bytes past a short read stay zero, so a truncated BigTIFF header yields a directory offset of
  // 0.
  if (!reader.seek(0) || reader.read(head, sizeof head) < 8) return std::nullopt;
  const bool motorola = head[0] == 'M';
  const auto number = [motorola](const uint8_t* p, unsigned bytes) {
    uint64_t v = 0;
    // For bytes {0x01, 0x02}, Motorola order gives 0x0102 and any other first byte gives 0x0201.
    for (unsigned i = 0; i < bytes; ++i) v |= uint64_t{p[motorola ? bytes - 1 - i : i]} << (8 * i);
    return v;
  };
  // Version 43 marks BigTIFF, whose count and offsets are 8 bytes and whose first directory offset
  // sits at byte 8.
  const bool big = number(head + 2, 2) == 43;
  const uint64_t ifd = big ? number(head + 8, 8) : number(head + 4, 4);
  uint8_t count[8];
  if (!reader.seek(ifd) || !reader.read_exact(count, big ? 8 : 2)) return std::nullopt;
  const uint64_t entries = number(count, big ? 8 : 2);
  // The limit is checked before any entry is read.
  if (entries > kMaxEntries) return std::nullopt;
  // A classic entry is 12 bytes (tag, type, 4-byte count, 4-byte value field); a BigTIFF entry is
  // 20 bytes with 8-byte count and field.
  const unsigned entry_bytes = big ? 20 : 12, value_at = big ? 12 : 8, field_bytes = big ? 8 : 4;
  // An unknown size leaves the values unclamped.
  const uint64_t file_size = reader.size().value_or(UINT64_MAX);
  StoredDirectory dir;
  for (uint64_t i = 0; i < entries; ++i) {
    uint8_t entry[20];
    if (!reader.read_exact(entry, entry_bytes)) return std::nullopt;
    const uint64_t tag = number(entry, 2), type = number(entry + 2, 2);
    const uint64_t values = number(entry + 4, big ? 8 : 4);
    // Only the first Photometric entry counts, and only as SHORT or LONG.
    if (tag == TIFFTAG_PHOTOMETRIC && !dir.photometric) {
      if (type == TIFF_SHORT) dir.photometric = static_cast<uint32_t>(number(entry + value_at, 2));
      if (type == TIFF_LONG) dir.photometric = static_cast<uint32_t>(number(entry + value_at, 4));
    }
    const unsigned size = type_bytes(type);
    // In a classic entry 2 SHORTs fit (4/2), but 3 are stored at an offset.
    if (size == 0 || values <= field_bytes / size) continue;  // held in the entry itself
    const uint64_t offset = number(entry + value_at, field_bytes);
    const uint64_t in_file = offset < file_size ? file_size - offset : 0;
    // With file size 1000, offset 900, 4-byte values and a count of 50, only 100/4 = 25 values are
    // counted.
    const uint64_t read = std::min(values, in_file / size);
    uint64_t kept = 0;
    // Any overflow saturates the total at UINT64_MAX.
    if (__builtin_mul_overflow(read, strile_table(tag) ? 8u : size, &kept) ||
        __builtin_add_overflow(dir.tag_bytes, kept, &dir.tag_bytes)) {
      dir.tag_bytes = UINT64_MAX;
    }
  }
  return dir;
}

}  // namespace kiv::decode::detail
