// A small, bounded EXIF reader: finds the EXIF block in a JPEG, PNG, WebP, TIFF or HEIF file and
// reads the Orientation field (tag 274) of IFD0. The block is never loaded whole: the TIFF header,
// the IFD0 entries and the value are read through the caller's buffered reader, and every offset
// is checked against the block's bounds. Any failure means "no orientation".
#include <cstring>

#include "base/byte_order.hpp"
#include "decode/formats.hpp"

namespace kiv::decode::detail {
namespace {

using base::detail::be16;
using base::detail::be32;
using base::detail::kPngSignature;
using base::detail::le16;
using base::detail::le32;

constexpr uint16_t kOrientationTag = 274;

// A window [start, start + length) of the file holding a TIFF structure.
class Block {
 public:
  Block(Reader& reader, uint64_t start, uint64_t length)
      : reader_(reader), start_(start), length_(length) {}
  bool read(uint64_t offset, void* out, size_t size) {
    if (offset > length_ || size > length_ - offset) return false;
    return reader_.seek(start_ + offset) && reader_.read_exact(out, size);
  }

 private:
  Reader& reader_;
  uint64_t start_;
  uint64_t length_;
};

std::optional<uint32_t> orientation_in_tiff(Block block) {
  uint8_t header[8];
  if (!block.read(0, header, sizeof header)) return std::nullopt;
  bool big;
  if (header[0] == 'I' && header[1] == 'I')
    big = false;
  else if (header[0] == 'M' && header[1] == 'M')
    big = true;
  else
    return std::nullopt;
  auto u16 = [big](const uint8_t* p) -> uint32_t { return big ? be16(p) : le16(p); };
  auto u32 = [big](const uint8_t* p) { return big ? be32(p) : le32(p); };
  if (u16(header + 2) != 42) return std::nullopt;
  const uint32_t ifd0 = u32(header + 4);
  uint8_t count_bytes[2];
  if (!block.read(ifd0, count_bytes, 2)) return std::nullopt;
  const uint32_t count = u16(count_bytes);
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t entry[12];
    if (!block.read(uint64_t{ifd0} + 2 + uint64_t{i} * 12, entry, sizeof entry))
      return std::nullopt;
    if (u16(entry) != kOrientationTag) continue;
    const uint32_t type = u16(entry + 2);
    const uint32_t values = u32(entry + 4);
    unsigned size;
    switch (type) {
      case 1:
        size = 1;
        break;  // BYTE
      case 3:
        size = 2;
        break;  // SHORT
      case 4:
        size = 4;
        break;  // LONG
      default:
        return std::nullopt;
    }
    if (values == 0) return std::nullopt;
    const uint8_t* value = entry + 8;
    uint8_t outside[4];
    if (uint64_t{size} * values > 4) {
      // The values do not fit in the entry: they stand at the offset it holds.
      if (!block.read(u32(entry + 8), outside, size)) return std::nullopt;
      value = outside;
    }
    switch (size) {
      case 1:
        return value[0];
      case 2:
        return u16(value);
      default:
        return u32(value);
    }
  }
  return std::nullopt;
}

// The "Exif\0\0" marker that precedes the TIFF header in JPEG APP1 (and some WebP files).
bool has_exif_prefix(Reader& reader, uint64_t at, uint64_t length) {
  uint8_t prefix[6];
  return length >= 6 && reader.seek(at) && reader.read_exact(prefix, 6) &&
         std::memcmp(prefix, "Exif\0\0", 6) == 0;
}

std::optional<uint32_t> from_jpeg(Reader& reader) {
  uint64_t pos = 2;
  for (;;) {
    uint8_t marker[2];
    if (!reader.seek(pos) || !reader.read_exact(marker, 2)) return std::nullopt;
    if (marker[0] != 0xFF) return std::nullopt;
    if (marker[1] == 0xFF) {  // fill byte
      pos += 1;
      continue;
    }
    pos += 2;
    const uint8_t m = marker[1];
    if (m == 0xD8 || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;  // no length
    if (m == 0xD9 || m == 0xDA) return std::nullopt;  // end of image, start of scan
    uint8_t len_bytes[2];
    if (!reader.read_exact(len_bytes, 2)) return std::nullopt;
    const uint32_t length = be16(len_bytes);
    if (length < 2) return std::nullopt;
    const uint64_t data = pos + 2, data_len = length - 2;
    if (m == 0xE1 && has_exif_prefix(reader, data, data_len)) {
      return orientation_in_tiff(Block(reader, data + 6, data_len - 6));
    }
    pos += length;
  }
}

std::optional<uint32_t> from_png(Reader& reader) {
  uint64_t pos = 8;
  for (;;) {
    uint8_t head[8];
    if (!reader.seek(pos) || !reader.read_exact(head, 8)) return std::nullopt;
    const uint32_t length = be32(head);
    if (length > 0x7fffffffu) return std::nullopt;
    if (std::memcmp(head + 4, "eXIf", 4) == 0) {
      // Some writers keep the JPEG prefix in the chunk.
      if (has_exif_prefix(reader, pos + 8, length)) {
        return orientation_in_tiff(Block(reader, pos + 8 + 6, length - 6));
      }
      return orientation_in_tiff(Block(reader, pos + 8, length));
    }
    if (std::memcmp(head + 4, "IEND", 4) == 0) return std::nullopt;
    // Image data is skipped by seeking: eXIf may stand after it.
    pos += 12 + uint64_t{length};
  }
}

std::optional<uint32_t> from_webp(Reader& reader) {
  uint64_t pos = 12;
  for (;;) {
    uint8_t head[8];
    if (!reader.seek(pos) || !reader.read_exact(head, 8)) return std::nullopt;
    const uint32_t length = le32(head + 4);
    if (std::memcmp(head, "EXIF", 4) == 0) {
      if (has_exif_prefix(reader, pos + 8, length)) {
        return orientation_in_tiff(Block(reader, pos + 8 + 6, length - 6));
      }
      return orientation_in_tiff(Block(reader, pos + 8, length));
    }
    pos += 8 + uint64_t{length} + (length & 1);  // chunks are padded to an even size
  }
}

// ISO base media (HEIF): meta box -> iinf lists an item of type "Exif", iloc gives its extent,
// which starts with a 4-byte offset to the TIFF header.
struct Box {
  uint64_t start = 0;  // where the payload starts
  uint64_t end = 0;    // where the box ends
  char type[4] = {};
};

bool read_box(Reader& reader, uint64_t pos, uint64_t limit, Box& box) {
  uint8_t head[16];
  if (pos + 8 > limit || !reader.seek(pos) || !reader.read_exact(head, 8)) return false;
  uint64_t size = be32(head);
  std::memcpy(box.type, head + 4, 4);
  uint64_t header = 8;
  if (size == 1) {
    if (!reader.read_exact(head + 8, 8)) return false;
    size = (uint64_t{be32(head + 8)} << 32) | be32(head + 12);
    header = 16;
  } else if (size == 0) {
    size = limit - pos;
  }
  if (size < header || size > limit - pos) return false;
  box.start = pos + header;
  box.end = pos + size;
  return true;
}

bool find_box(Reader& reader, uint64_t pos, uint64_t limit, const char* type, Box& found) {
  for (int guard = 0; guard < 4096 && pos < limit; ++guard) {
    Box box;
    if (!read_box(reader, pos, limit, box)) return false;
    if (std::memcmp(box.type, type, 4) == 0) {
      found = box;
      return true;
    }
    pos = box.end;
  }
  return false;
}

bool read_uint(Reader& reader, unsigned bytes, uint64_t& out) {
  uint8_t b[8];
  if (bytes > 8 || !reader.read_exact(b, bytes)) return false;
  out = 0;
  for (unsigned i = 0; i < bytes; ++i) out = (out << 8) | b[i];
  return true;
}

std::optional<uint32_t> from_heif(Reader& reader) {
  const auto file_size = reader.size();
  if (!file_size) return std::nullopt;
  Box meta, iinf, iloc;
  if (!find_box(reader, 0, *file_size, "meta", meta)) return std::nullopt;
  const uint64_t children = meta.start + 4;  // meta is a full box: version and flags
  if (!find_box(reader, children, meta.end, "iinf", iinf) ||
      !find_box(reader, children, meta.end, "iloc", iloc)) {
    return std::nullopt;
  }
  // iinf: version, flags, entry count, then infe boxes.
  uint64_t version = 0, count = 0;
  if (!reader.seek(iinf.start) || !read_uint(reader, 1, version) || !reader.skip(3) ||
      !read_uint(reader, version == 0 ? 2 : 4, count)) {
    return std::nullopt;
  }
  uint64_t exif_item = 0;
  bool found = false;
  uint64_t pos = reader.tell();
  for (uint64_t i = 0; i < count && i < 4096 && !found; ++i) {
    Box infe;
    if (!read_box(reader, pos, iinf.end, infe) || std::memcmp(infe.type, "infe", 4) != 0) break;
    uint64_t infe_version = 0, id = 0;
    char item_type[4];
    if (reader.seek(infe.start) && read_uint(reader, 1, infe_version) && infe_version >= 2 &&
        reader.skip(3) && read_uint(reader, infe_version == 2 ? 2 : 4, id) && reader.skip(2) &&
        reader.read_exact(item_type, 4) && std::memcmp(item_type, "Exif", 4) == 0) {
      exif_item = id;
      found = true;
    }
    pos = infe.end;
  }
  if (!found) return std::nullopt;
  // iloc: sizes of offsets, lengths and base offsets, then one record per item.
  uint64_t iloc_version = 0, sizes = 0, sizes2 = 0, items = 0;
  if (!reader.seek(iloc.start) || !read_uint(reader, 1, iloc_version) || !reader.skip(3) ||
      !read_uint(reader, 1, sizes) || !read_uint(reader, 1, sizes2) ||
      !read_uint(reader, iloc_version < 2 ? 2 : 4, items)) {
    return std::nullopt;
  }
  const unsigned offset_size = static_cast<unsigned>(sizes >> 4), length_size = sizes & 15;
  const unsigned base_size = static_cast<unsigned>(sizes2 >> 4);
  const unsigned index_size = iloc_version >= 1 ? (sizes2 & 15) : 0;
  for (uint64_t i = 0; i < items && i < 4096; ++i) {
    uint64_t id = 0, method = 0, base = 0, extents = 0;
    if (!read_uint(reader, iloc_version < 2 ? 2 : 4, id)) return std::nullopt;
    if (iloc_version >= 1 && !read_uint(reader, 2, method)) return std::nullopt;
    if (!reader.skip(2) || !read_uint(reader, base_size, base) || !read_uint(reader, 2, extents)) {
      return std::nullopt;
    }
    uint64_t first_offset = 0, first_length = 0;
    // Fields of zero bytes read nothing: every extent is then (0, 0), and visiting 65535 of
    // them for each of 4096 items would only burn time.
    const bool empty_extents = index_size == 0 && offset_size == 0 && length_size == 0;
    for (uint64_t e = 0; e < extents && !empty_extents; ++e) {
      uint64_t index = 0, offset = 0, length = 0;
      if (!read_uint(reader, index_size, index) || !read_uint(reader, offset_size, offset) ||
          !read_uint(reader, length_size, length)) {
        return std::nullopt;
      }
      if (e == 0) {
        first_offset = offset;
        first_length = length;
      }
    }
    if (id != exif_item) continue;
    if ((method & 15) != 0 || extents == 0) return std::nullopt;  // only plain file offsets
    const uint64_t start = base + first_offset;
    if (start < base || start > *file_size) return std::nullopt;
    const uint64_t length = first_length == 0 ? *file_size - start : first_length;
    uint8_t skip_bytes[4];
    if (!reader.seek(start) || !reader.read_exact(skip_bytes, 4) || length < 4) return std::nullopt;
    const uint32_t tiff_offset = be32(skip_bytes);
    if (tiff_offset > length - 4) return std::nullopt;
    return orientation_in_tiff(Block(reader, start + 4 + tiff_offset, length - 4 - tiff_offset));
  }
  return std::nullopt;
}

}  // namespace

std::optional<uint32_t> exif_orientation(Reader& reader) {
  uint8_t head[12] = {};
  const size_t n = reader.read(head, sizeof head);
  if (n >= 4 && ((head[0] == 'I' && head[1] == 'I' && head[2] == 42 && head[3] == 0) ||
                 (head[0] == 'M' && head[1] == 'M' && head[2] == 0 && head[3] == 42))) {
    const auto size = reader.size();
    return orientation_in_tiff(Block(reader, 0, size ? *size : UINT64_MAX));
  }
  if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return from_jpeg(reader);
  if (n >= 8 && std::memcmp(head, kPngSignature, 8) == 0) return from_png(reader);
  if (n >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0) {
    return from_webp(reader);
  }
  if (n >= 8 && std::memcmp(head + 4, "ftyp", 4) == 0) return from_heif(reader);
  return std::nullopt;
}

}  // namespace kiv::decode::detail
