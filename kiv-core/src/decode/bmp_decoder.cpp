// BMP, our own reader: 1/4/8-bit palettes, RLE4 and RLE8, 16/24/32-bit pixels, bit fields,
// the core, info and V2 to V5 headers, bottom-up and top-down rows. Images come out as RGB8, or
// RGBA8 when bit fields give an alpha mask. Every size and offset comes from the file, so every
// one is checked before use.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "base/byte_order.hpp"
#include "decode/formats.hpp"

namespace kiv::decode::detail {
namespace {

using base::detail::le16;
using base::detail::le32;

enum Compression : uint32_t {
  kRgb = 0,
  kRle8 = 1,
  kRle4 = 2,
  kBitFields = 3,
  kJpeg = 4,
  kPng = 5,
  kAlphaBitFields = 6,
};

struct Header {
  uint32_t data_offset = 0;
  uint32_t header_size = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  bool top_down = false;
  uint16_t bpp = 0;
  uint32_t compression = kRgb;
  uint32_t colors_used = 0;
  std::array<uint32_t, 4> masks{};  // red, green, blue, alpha
  bool has_masks = false;
  uint64_t header_end = 0;  // where the header (and the bit fields after it) ends
};

std::optional<Header> read_header(Reader& reader, std::string& error) {
  uint8_t file_header[18];
  if (!reader.read_exact(file_header, sizeof file_header)) {
    error = "the BMP header ends early";
    return std::nullopt;
  }
  if (file_header[0] != 'B' || file_header[1] != 'M') {
    error = "not a BMP file: the signature is missing";
    return std::nullopt;
  }
  Header h;
  h.data_offset = le32(file_header + 10);
  h.header_size = le32(file_header + 14);
  const uint32_t size = h.header_size;
  if (size != 12 && size != 16 && size != 40 && size != 52 && size != 56 && size != 64 &&
      size != 108 && size != 124) {
    error = "unsupported BMP header size " + std::to_string(size);
    return std::nullopt;
  }
  uint8_t info[124 - 4] = {};
  if (!reader.read_exact(info, size - 4)) {
    error = "the BMP header ends early";
    return std::nullopt;
  }
  int64_t width = 0, height = 0;
  if (size == 12) {
    width = le16(info);
    height = le16(info + 2);
    h.bpp = le16(info + 6);
  } else {
    width = static_cast<int32_t>(le32(info));
    height = static_cast<int32_t>(le32(info + 4));
    h.bpp = le16(info + 10);
    if (size >= 40) {
      h.compression = le32(info + 12);
      h.colors_used = le32(info + 28);
    }
    if (size == 16 || size == 64) {
      // OS/2 2.x: its compression codes 3 and 4 mean Huffman and RLE24, which are not read.
      if (h.compression == 3 || h.compression == 4) {
        error = "unsupported OS/2 BMP compression";
        return std::nullopt;
      }
    } else if (size >= 52) {
      h.masks = {le32(info + 36), le32(info + 40), le32(info + 44),
                 size >= 56 ? le32(info + 48) : 0u};
      h.has_masks = true;
    }
  }
  if (size == 40 && (h.compression == kBitFields || h.compression == kAlphaBitFields)) {
    uint8_t masks[16] = {};
    const size_t n = h.compression == kBitFields ? 12 : 16;
    if (!reader.read_exact(masks, n)) {
      error = "the BMP header ends early";
      return std::nullopt;
    }
    h.masks = {le32(masks), le32(masks + 4), le32(masks + 8), n == 16 ? le32(masks + 12) : 0u};
    h.has_masks = true;
  }
  h.header_end = reader.tell();
  if (width <= 0 || height == 0 || height == INT32_MIN) {
    error = "invalid BMP size " + std::to_string(width) + " x " + std::to_string(height);
    return std::nullopt;
  }
  h.width = static_cast<uint32_t>(width);
  h.top_down = height < 0;
  h.height = static_cast<uint32_t>(height < 0 ? -height : height);
  return h;
}

struct Channel {
  uint32_t mask = 0;
  unsigned shift = 0;
  uint64_t max = 0;
  uint8_t get(uint32_t v, uint8_t absent) const {
    if (max == 0) return absent;
    const uint64_t value = (v & mask) >> shift;
    return static_cast<uint8_t>((value * 255 + max / 2) / max);
  }
};

Channel channel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = static_cast<unsigned>(std::countr_zero(mask));
  c.max = mask >> c.shift;
  return c;
}

struct Palette {
  std::array<std::array<uint8_t, 3>, 256> colors{};  // RGB; entries beyond the file's are black
};

uint32_t palette_entries(const Header& h) {
  const uint32_t max_entries = 1u << h.bpp;
  return h.colors_used == 0 || h.colors_used > max_entries ? max_entries : h.colors_used;
}
size_t palette_entry_bytes(const Header& h) { return h.header_size == 12 ? 3 : 4; }

// Reads at most `room` bytes of palette.
bool read_palette(Reader& reader, const Header& h, uint64_t room, Palette& palette,
                  std::string& error) {
  const size_t entry = palette_entry_bytes(h);
  uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(palette_entries(h), room / entry));
  uint8_t raw[256 * 4];
  const size_t n = reader.read(raw, count * entry);
  // A palette cut short keeps its missing entries black; some writers count wrongly.
  if (n == 0 && count > 0) {
    error = "the BMP palette is missing";
    return false;
  }
  count = static_cast<uint32_t>(n / entry);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = raw + i * entry;
    palette.colors[i] = {p[2], p[1], p[0]};
  }
  return true;
}

void write_rgb(uint8_t* out, const std::array<uint8_t, 3>& c) {
  out[0] = c[0];
  out[1] = c[1];
  out[2] = c[2];
}

// RLE4 and RLE8: runs and escapes into a zeroed image; pixels never written stay black. False
// when the data ends before the end-of-bitmap code or the last row: the file was cut short.
bool decode_rle(Reader& reader, const Header& h, const Palette& palette, Image& image) {
  const bool four = h.compression == kRle4;
  uint32_t x = 0, y = 0;  // y counts rows from the bottom
  auto put = [&](unsigned index) {
    if (x < h.width && y < h.height) {
      write_rgb(image.row(h.height - 1 - y) + size_t{x} * 3, palette.colors[index & 0xff]);
    }
    ++x;
  };
  uint8_t pair[2];
  while (y < h.height && reader.read_exact(pair, 2)) {
    if (pair[0] > 0) {
      for (unsigned i = 0; i < pair[0] && x < h.width; ++i) {
        put(four ? ((i & 1) ? (pair[1] & 0x0f) : (pair[1] >> 4)) : pair[1]);
      }
      continue;
    }
    switch (pair[1]) {
      case 0:
        x = 0;
        ++y;
        break;  // end of line
      case 1:
        return true;  // end of bitmap
      case 2: {       // move right and up
        uint8_t delta[2];
        if (!reader.read_exact(delta, 2)) return false;
        x += delta[0];
        y += delta[1];
        break;
      }
      default: {  // a literal run, padded to an even byte count
        const unsigned count = pair[1];
        const unsigned bytes = four ? (count + 1) / 2 : count;
        uint8_t literal[256];
        const unsigned padded = (bytes + 1) & ~1u;
        if (!reader.read_exact(literal, padded)) return false;
        for (unsigned i = 0; i < count; ++i) {
          put(four ? ((i & 1) ? (literal[i / 2] & 0x0f) : (literal[i / 2] >> 4)) : literal[i]);
        }
      }
    }
  }
  // Past the last row, the end-of-bitmap code is not needed.
  return y >= h.height;
}

}  // namespace

PResult<Image> decode_bmp(Reader& reader, uint64_t limit) {
  std::string error;
  const auto header = read_header(reader, error);
  if (!header) return read_failure(reader, error);
  const Header& h = *header;

  const uint32_t c = h.compression;
  const uint16_t bpp = h.bpp;
  const bool palette_based = bpp == 1 || bpp == 4 || bpp == 8;
  if (c == kJpeg || c == kPng)
    return PipelineError::codec("BMP files with embedded JPEG or PNG data are not supported");
  const bool valid = (c == kRgb && (palette_based || bpp == 16 || bpp == 24 || bpp == 32)) ||
                     (c == kRle8 && bpp == 8) || (c == kRle4 && bpp == 4) ||
                     ((c == kBitFields || c == kAlphaBitFields) && (bpp == 16 || bpp == 32));
  if (!valid) {
    return PipelineError::codec("unsupported BMP format: " + std::to_string(bpp) +
                                " bits per pixel with compression " + std::to_string(c));
  }
  if ((c == kRle8 || c == kRle4) && h.top_down) {
    return PipelineError::codec("invalid BMP: compressed images cannot be stored top-down");
  }
  const bool fields = c == kBitFields || c == kAlphaBitFields;
  const bool alpha = fields && h.masks[3] != 0;
  const PixelLayout layout = alpha ? PixelLayout::rgba8 : PixelLayout::rgb8;
  const auto bytes = image_byte_size(h.width, h.height, layout);
  if (!bytes || *bytes > limit) return limit_error(h.width, h.height, layout, limit);
  const uint64_t stride = (uint64_t{h.width} * bpp + 31) / 32 * 4;
  const bool rle = c == kRle8 || c == kRle4;
  const auto file_size = reader.size();
  // Whether uncompressed rows starting at `start` fit in the file; the last row needs no padding.
  const uint64_t last_row = (uint64_t{h.width} * bpp + 7) / 8;
  const auto rows_fit = [&](uint64_t start) {
    if (!file_size || *file_size < start || *file_size - start < last_row) return false;
    return (*file_size - start - last_row) / stride >= h.height - 1;
  };
  // Some old writers put the end of the header as the pixel offset, before their palette. Such
  // pixels are read from where the palette ends, always when the offset is the header's end, and
  // only when the file is long enough for them there when it lies inside the header. An offset
  // past the header's end inside the palette means a palette shorter than the header says, which
  // ends where the pixels start. Pixels are never read out of the header or the palette.
  uint64_t data_offset = h.data_offset;
  const uint64_t palette_end =
      h.header_end + (palette_based ? uint64_t{palette_entries(h)} * palette_entry_bytes(h) : 0);
  uint64_t palette_room = palette_end - h.header_end;
  if (data_offset < palette_end) {
    const bool room = data_offset <= h.header_end && file_size && *file_size > palette_end &&
                      (rle || rows_fit(palette_end));
    if (room || data_offset == h.header_end) {
      data_offset = palette_end;
    } else if (data_offset < h.header_end) {
      return PipelineError::codec("the BMP pixel data offset points into its header");
    } else {
      palette_room = data_offset - h.header_end;
    }
  }
  // Uncompressed rows have a known size: a short file fails before any pixel memory is taken.
  if (!rle && file_size && !rows_fit(data_offset)) {
    return PipelineError::codec("the BMP pixel data ends early");
  }
  // Pixels an RLE file never reaches stay black.
  auto made = allocate_image(h.width, h.height, layout, limit, c == kRle8 || c == kRle4);
  if (!made) return made;
  Image image = std::move(made).value();

  Palette palette;
  if (palette_based && !read_palette(reader, h, palette_room, palette, error))
    return read_failure(reader, error);
  if (!reader.seek(data_offset)) return read_failure(reader, "invalid BMP pixel data offset");

  if (c == kRle8 || c == kRle4) {
    if (!decode_rle(reader, h, palette, image))
      return read_failure(reader, "the BMP pixel data ends early");
    return image;
  }

  std::array<uint32_t, 4> masks = h.masks;
  if (!fields) {
    if (bpp == 16) masks = {0x7c00, 0x03e0, 0x001f, 0};
    if (bpp == 32) masks = {0x00ff0000, 0x0000ff00, 0x000000ff, 0};
  }
  const Channel red = channel(masks[0]), green = channel(masks[1]), blue = channel(masks[2]),
                alpha_channel = channel(masks[3]);

  std::vector<uint8_t> row(static_cast<size_t>(stride));
  const unsigned out_bpp = alpha ? 4 : 3;
  for (uint32_t i = 0; i < h.height; ++i) {
    if (!reader.read_exact(row.data(), i + 1 < h.height ? row.size() : last_row))
      return read_failure(reader, "the BMP pixel data ends early");
    uint8_t* out = image.row(h.top_down ? i : h.height - 1 - i);
    const uint8_t* in = row.data();
    switch (bpp) {
      case 1:
      case 4:
      case 8: {
        const unsigned per_byte = 8 / bpp;
        const unsigned mask = (1u << bpp) - 1;
        for (uint32_t x = 0; x < h.width; ++x) {
          const unsigned shift = 8 - bpp * (x % per_byte + 1);
          write_rgb(out + size_t{x} * 3, palette.colors[(in[x / per_byte] >> shift) & mask]);
        }
        break;
      }
      case 24:
        for (uint32_t x = 0; x < h.width; ++x, in += 3, out += 3) {
          out[0] = in[2];
          out[1] = in[1];
          out[2] = in[0];
        }
        break;
      default:
        for (uint32_t x = 0; x < h.width; ++x, out += out_bpp) {
          const uint32_t v = bpp == 16 ? le16(in + size_t{x} * 2) : le32(in + size_t{x} * 4);
          out[0] = red.get(v, 0);
          out[1] = green.get(v, 0);
          out[2] = blue.get(v, 0);
          if (alpha) out[3] = alpha_channel.get(v, 255);
        }
    }
  }
  return image;
}

std::optional<Size> bmp_size(Reader& reader) {
  std::string error;
  const auto header = read_header(reader, error);
  if (!header) return std::nullopt;
  return Size{header->width, header->height};
}

}  // namespace kiv::decode::detail
