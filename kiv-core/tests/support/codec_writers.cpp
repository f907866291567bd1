// The test codecs' writers (see codec_writers.hpp).
#include "codec_writers.hpp"

#include <webp/encode.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace kiv::test {

// One PNG chunk: length, type, data, CRC.
std::string png_chunk(const std::string& type, const std::string& data) {
  // The length field counts only the data, while the CRC covers type and data together, so both
  // are joined into body first; type "tEXt" with 3 data bytes gives a length of 3 and a 4 + 7 + 4
  // = 15-byte chunk.
  std::string out;
  put_be32(out, static_cast<uint32_t>(data.size()));
  std::string body = type + data;
  out += body;
  put_be32(out, crc32_of(body));
  return out;
}

// The info header and palette are built first and the 14-byte file header last, because its file
// size and pixel offset both depend on the final h.size().
std::string BmpFile::bytes() const {
  std::string h;
  // The core header stores width and height in 16-bit fields, so put_le16 truncates them, and it
  // has no compression, size or colour-count fields.
  if (header_size == 12) {
    put_le32(h, 12);
    put_le16(h, static_cast<uint32_t>(width));
    put_le16(h, static_cast<uint32_t>(height));
    put_le16(h, 1);
    put_le16(h, bpp);
  } else {
    put_le32(h, header_size);
    put_le32(h, static_cast<uint32_t>(width));
    put_le32(h, static_cast<uint32_t>(height));
    put_le16(h, 1);
    put_le16(h, bpp);
    put_le32(h, compression);
    // The image size field is taken from pixels as given, padding included, not computed from
    // width, height and bpp.
    put_le32(h, static_cast<uint32_t>(pixels.size()));
    put_le32(h, 2835);
    put_le32(h, 2835);
    put_le32(h, colors_used);
    put_le32(h, 0);
    // Headers of 52 bytes or more carry the masks inside: the three colour masks always, the
    // fourth only from 56 bytes up; a missing mask is written as 0.
    if (header_size >= 52) {
      for (size_t i = 0; i < 4; ++i) {
        if (i < 3 || header_size >= 56) put_le32(h, i < masks.size() ? masks[i] : 0);
      }
    } else {
      // Smaller headers (the 40-byte one) get every mask appended right after the header.
      for (uint32_t m : masks) put_le32(h, m);
    }
    // Zero-pads up to header_size, plus the masks after a 40-byte header: a 108-byte header holds
    // 56 bytes at this point and grows to 108, and 40 bytes plus three masks stays at 52.
    h.resize(std::max<size_t>(h.size(), header_size + (header_size == 40 ? masks.size() * 4 : 0)),
             '\0');
  }
  // Entries are 0x00RRGGBB written low byte first, so the file gets blue, green, red; the core
  // header uses 3-byte entries, and every other header adds a zero fourth byte.
  for (uint32_t c : palette) {
    h += static_cast<char>(c & 0xff);
    h += static_cast<char>((c >> 8) & 0xff);
    h += static_cast<char>((c >> 16) & 0xff);
    if (header_size != 12) h += '\0';
  }
  std::string file = "BM";
  // With a 40-byte header, two palette entries and 16 pixel bytes, h is 48 bytes, the file size 14
  // + 48 + 16 = 78 and the pixel offset 14 + 48 = 62.
  put_le32(file, static_cast<uint32_t>(14 + h.size() + pixels.size()));
  put_le32(file, 0);
  put_le32(file, static_cast<uint32_t>(14 + h.size()));
  return file + h + pixels;
}

// The RIFF size counts "WEBP" plus the chunks but not the 8-byte "RIFF" and size prefix; chunks
// are joined as given, so any padding must already be in them.
std::string webp_riff(const std::string& chunks) {
  std::string out = "RIFF";
  put_le32(out, static_cast<uint32_t>(4 + chunks.size()));
  return out + "WEBP" + chunks;
}

// The payload is always 10 bytes: flags, three reserved zero bytes, then canvas width and height
// each stored minus one in 24 bits, so a 1x1 canvas stores 0 and 0.
std::string webp_vp8x(uint8_t flags, uint32_t width, uint32_t height) {
  std::string c = "VP8X";
  put_le32(c, 10);
  c += static_cast<char>(flags);
  c += std::string(3, '\0');
  put_le24(c, width - 1);
  put_le24(c, height - 1);
  return c;
}

// Offsets are stored halved, which is why they must be even: x = 5 is written as 2 and so means 4.
std::string webp_anmf(const Image& frame, uint32_t x, uint32_t y) {
  const std::string simple = encode_webp_lossless(frame);
  std::string payload;
  put_le24(payload, x / 2);
  put_le24(payload, y / 2);
  put_le24(payload, frame.width - 1);
  put_le24(payload, frame.height - 1);
  put_le24(payload, 100);        // duration
  payload += '\0';               // no blending flags: alpha-blend, no dispose
  payload += simple.substr(12);  // the VP8L chunk without the RIFF header
  std::string chunk = "ANMF";
  put_le32(chunk, static_cast<uint32_t>(payload.size()));
  chunk += payload;
  // RIFF chunks are padded to an even length; the pad byte is not counted in the size field
  // written above.
  if (payload.size() % 2) chunk += '\0';
  return chunk;
}

// Inserts a chunk into a PNG file, before the first chunk of type `before` (for example "IDAT"
// or "IEND").
std::string png_insert_chunk(const std::string& png, const std::string& chunk,
                             const std::string& before) {
  // The walk starts after the 8-byte signature and steps over 12 bytes plus the data length per
  // chunk; inserting in front of the match keeps repeated insertions before the same type in call
  // order.
  size_t pos = 8;
  while (pos + 8 <= png.size()) {
    const uint32_t len = be32(png, pos);
    // Only the 4-byte type field is compared, so a `before` of any other length never matches.
    if (png.compare(pos + 4, 4, before) == 0) return png.substr(0, pos) + chunk + png.substr(pos);
    pos += 12 + len;
  }
  // Reached when no chunk has that type, including when the next chunk header would run past the
  // end.
  throw std::runtime_error("chunk not found");
}

// Builds "II*\0" or "MM\0*" + IFD0 (+ IFD1). Inline SHORT/BYTE values are placed at the start of
// the value field in the block's byte order.
std::string tiff_block(bool big_endian, const std::vector<IfdEntry>& ifd0,
                       const std::vector<IfdEntry>& ifd1) {
  std::string s;
  // Every value goes through these helpers in the block's byte order, so one list of entries
  // serves both II and MM blocks; each entry is 12 bytes: tag, type, count and a 4-byte value
  // field.
  auto u16 = [&](uint32_t v) { big_endian ? put_be16(s, v) : put_le16(s, v); };
  auto u32 = [&](uint32_t v) { big_endian ? put_be32(s, v) : put_le32(s, v); };
  auto value = [&](const IfdEntry& e) {
    // A single SHORT or SSHORT fills the first two bytes and zeros the rest, so in an MM block the
    // value sits in the high half of the field, not in the low bits of a 32-bit number.
    if ((e.type == 3 || e.type == 8) && e.count == 1) {
      u16(e.value);
      u16(0);
    } else if ((e.type == 1 || e.type == 2 || e.type == 6 || e.type == 7) && e.count <= 4) {
      // Byte-sized types (BYTE, ASCII, SBYTE, UNDEFINED) with up to four values get the low byte
      // of value followed by three zero bytes.
      s += static_cast<char>(e.value & 0xff);
      s += std::string(3, '\0');
    } else {
      // Everything else, LONG values and offsets alike, is written as one 32-bit number.
      u32(e.value);
    }
  };
  s += big_endian ? "MM" : "II";
  u16(42);
  // IFD0 always starts at offset 8, right after the header.
  u32(8);
  // IFD1 follows IFD0 directly: 8 header bytes, a 2-byte count, 12 per entry and the 4-byte
  // next-IFD link, so two IFD0 entries put it at 38; 0 means no IFD1.
  const uint32_t ifd1_offset =
      ifd1.empty() ? 0 : static_cast<uint32_t>(8 + 2 + ifd0.size() * 12 + 4);
  u16(static_cast<uint32_t>(ifd0.size()));
  for (const auto& e : ifd0) {
    u16(e.tag);
    u16(e.type);
    u32(e.count);
    value(e);
  }
  u32(ifd1_offset);
  if (!ifd1.empty()) {
    u16(static_cast<uint32_t>(ifd1.size()));
    for (const auto& e : ifd1) {
      u16(e.tag);
      u16(e.type);
      u32(e.count);
      value(e);
    }
    // IFD1 ends the chain with a zero link.
    u32(0);
  }
  return s;
}

std::string orientation_block(uint32_t orientation, bool big_endian) {
  // The Make entry is ASCII with count 4 and value 0, so its field is all zeros; tag 274 is a
  // single SHORT placed as tiff_block describes.
  return tiff_block(big_endian, {{0x010f, 2, 4, 0}, {274, 3, 1, orientation}});
}

// Inserts an APP1 Exif segment right after SOI.
std::string jpeg_with_exif(const std::string& jpeg, const std::string& tiff) {
  std::string seg = "\xff\xe1";
  // The length counts its own 2 bytes, the 6-byte Exif header and the TIFF block, but not the FF
  // E1 marker: a 30-byte block gives 38.
  put_be16(seg, static_cast<uint32_t>(tiff.size() + 6 + 2));
  // The length argument is needed because a plain literal would end at the first NUL.
  seg += std::string("Exif\0\0", 6) + tiff;
  // Keeps the 2-byte SOI and puts the segment straight after it, ahead of every existing segment.
  return jpeg.substr(0, 2) + seg + jpeg.substr(2);
}

// ---- JPEG ----

namespace {

// pub must stay the first member so the error manager pointer libjpeg passes back can be cast to
// the whole JpegErr to reach jump.
struct JpegErr {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};
// Used in place of libjpeg's default exit: it jumps back into encode_jpeg, which destroys the
// compressor and throws.
void jpeg_test_error_exit(j_common_ptr c) {
  std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1);
}

}  // namespace

// Encodes RGB8 or L8 pixels (or CMYK when cmyk is true: 4 bytes per pixel, Adobe marker), in
// one scan or in libjpeg's usual progression.
std::string encode_jpeg(const uint8_t* pixels, uint32_t w, uint32_t h, int components, int quality,
                        bool cmyk, bool progressive) {
  jpeg_compress_struct c;
  JpegErr err;
  c.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = jpeg_test_error_exit;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // setjmp returns 0 here and nonzero when a later libjpeg error jumps back, so it has to come
  // before the first call that can fail.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    throw std::runtime_error("jpeg encode failed");
  }
  jpeg_create_compress(&c);
  // libjpeg allocates and grows the output buffer itself and fills out and size; the bytes are
  // copied before the buffer is freed.
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = w;
  c.image_height = h;
  c.input_components = components;
  c.in_color_space = cmyk ? JCS_CMYK : components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  // jpeg_set_defaults reads in_color_space, so the colour space is set before it, and quality and
  // sampling after it override the defaults.
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  // 1x1 sampling for every component means no chroma subsampling, which keeps flat colours close
  // to exact at high quality.
  for (int i = 0; i < c.num_components; ++i) {
    c.comp_info[i].h_samp_factor = 1;
    c.comp_info[i].v_samp_factor = 1;
  }
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  // Rows come from a tightly packed buffer: row 2 of a 10-pixel RGB image starts at 2 * 10 * 3 =
  // 60 bytes.
  while (c.next_scanline < h) {
    // const_cast only satisfies JSAMPROW's non-const type; libjpeg reads the rows.
    JSAMPROW row = const_cast<uint8_t*>(pixels) + size_t{c.next_scanline} * w * components;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string bytes(reinterpret_cast<char*>(out), size);
  jpeg_destroy_compress(&c);
  std::free(out);
  return bytes;
}

std::string encode_jpeg(const Image& img, int quality, bool progressive) {
  // One channel selects grayscale and any other count RGB; CMYK is never requested from here.
  return encode_jpeg(img.pixels.data(), img.width, img.height,
                     static_cast<int>(channel_count(img.layout)), quality, false, progressive);
}

// An RGB8 image of 8x8 blocks of distinct flat colours: survives JPEG at quality 100 almost
// exactly, so corners can be compared after orientation.
Image block_image(uint32_t bw, uint32_t bh) {
  // The block index b runs row-major over the bw x bh grid, so in a 3-wide grid pixel (17, 9) is
  // in block 1 * 3 + 2 = 5; each channel is a different multiple of b modulo 256.
  Image img = *Image::create(bw * 8, bh * 8, PixelLayout::rgb8);
  for (uint32_t y = 0; y < bh * 8; ++y) {
    for (uint32_t x = 0; x < bw * 8; ++x) {
      const uint32_t b = (y / 8) * bw + x / 8;
      uint8_t* p = img.row(y) + x * 3;
      p[0] = static_cast<uint8_t>((b * 97) & 0xff);
      p[1] = static_cast<uint8_t>((b * 53 + 40) & 0xff);
      p[2] = static_cast<uint8_t>((b * 181 + 200) & 0xff);
    }
  }
  return img;
}

// ---- PNG ----

namespace {

// Reached through libpng's io pointer; png_test_write appends every piece libpng emits, so it ends
// up holding the whole file.
struct PngWriteBuffer {
  std::string bytes;
};
void png_test_write(png_structp p, png_bytep data, size_t n) {
  static_cast<PngWriteBuffer*>(png_get_io_ptr(p))->bytes.append(reinterpret_cast<char*>(data), n);
}
// Nothing to flush: every byte is already in memory.
void png_test_flush(png_structp) {}

// The one PNG writer: rows as pointers to packed bytes in PNG order.
std::string write_png_rows(const PngSpec& spec, const std::vector<const uint8_t*>& rows,
                           const std::vector<std::pair<std::string, Bytes>>& chunks) {
  PngWriteBuffer buffer;
  png_structp p = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(p);
  // Any libpng error after this jumps back here, where both structs are destroyed before the
  // throw.
  if (setjmp(png_jmpbuf(p))) {
    png_destroy_write_struct(&p, &info);
    throw std::runtime_error("png encode failed");
  }
  png_set_write_fn(p, &buffer, png_test_write, png_test_flush);
  // Lifts libpng's default width and height limits so tests can write very large headers.
  png_set_user_limits(p, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_IHDR(p, info, spec.width, spec.height, spec.bit_depth, spec.color_type,
               spec.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty()) {
    png_set_PLTE(p, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  }
  if (!spec.trans.empty()) {
    // Palette alpha takes precedence when both are set; trans_color supplies the single
    // transparent colour of grey or RGB images.
    png_set_tRNS(p, info, spec.trans.data(), static_cast<int>(spec.trans.size()), nullptr);
  } else if (spec.trans_color) {
    png_set_tRNS(p, info, nullptr, 0, &*spec.trans_color);
  }
  std::vector<png_unknown_chunk> unknown;
  for (const auto& [type, data] : chunks) {
    png_unknown_chunk chunk{};
    std::memcpy(chunk.name, type.data(), 4);
    chunk.data = const_cast<png_bytep>(data.data());
    chunk.size = data.size();
    // Every extra chunk is placed after PLTE, so it lands between the palette and the image data.
    chunk.location = PNG_HAVE_PLTE;
    unknown.push_back(chunk);
  }
  if (!unknown.empty()) {
    // Every chunk type is marked to be kept before the list is handed to libpng for png_write_info
    // to place.
    png_set_keep_unknown_chunks(p, PNG_HANDLE_CHUNK_ALWAYS, nullptr, 0);
    png_set_unknown_chunks(p, info, unknown.data(), static_cast<int>(unknown.size()));
  }
  png_write_info(p, info);
  // Interlaced output needs every row once per pass, 7 for Adam7 and 1 otherwise, and libpng picks
  // out each pass's pixels itself, so rows must hold the whole image.
  const int passes = png_set_interlace_handling(p);
  for (int pass = 0; pass < passes; ++pass) {
    for (const uint8_t* row : rows) png_write_row(p, row);
  }
  png_write_end(p, nullptr);
  png_destroy_write_struct(&p, &info);
  // The struct is gone, but png_test_write already copied every byte into buffer.
  return buffer.bytes;
}

}  // namespace

std::string encode_png(const PngFile& file) {
  std::vector<const uint8_t*> rows;
  for (const Bytes& row : file.rows) rows.push_back(row.data());
  // PngFile derives from PngSpec, so file itself serves as the header.
  return write_png_rows(file, rows, file.chunks);
}

std::string encode_png(const PngSpec& spec, const std::vector<std::string>& rows) {
  std::vector<const uint8_t*> pointers;
  for (const std::string& row : rows) {
    // Each string's bytes become one packed row; the strings are the caller's, so they outlive the
    // write.
    pointers.push_back(reinterpret_cast<const uint8_t*>(row.data()));
  }
  return write_png_rows(spec, pointers, {});
}

// An 8-bit or 16-bit image in any of the eight integer layouts, as a PNG.
std::string encode_png(const Image& img, bool interlace) {
  const unsigned ch = channel_count(img.layout);
  const unsigned depth = bytes_per_sample(img.layout) * 8;
  // Indexed by channel count, so entry 0 is unused: an RGBA16 image gives colour type RGB_ALPHA
  // with depth 8 * 2 = 16.
  const int types[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                       PNG_COLOR_TYPE_RGB_ALPHA};
  PngSpec spec{img.width, img.height, types[ch], static_cast<int>(depth), interlace, {}, {}, {}};
  std::vector<std::string> rows;
  for (uint32_t y = 0; y < img.height; ++y) {
    std::string row;
    // 8-bit rows are copied as stored; 16-bit samples, held in host order, are rewritten
    // big-endian, so a 3-pixel RGB16 row becomes 18 bytes.
    if (depth == 8) {
      row.assign(reinterpret_cast<const char*>(img.row(y)), img.row_bytes());
    } else {
      const auto* s = reinterpret_cast<const uint16_t*>(img.row(y));
      for (size_t i = 0; i < size_t{img.width} * ch; ++i) put_be16(row, s[i]);
    }
    rows.push_back(row);
  }
  return encode_png(spec, rows);
}

bool write_png(const std::string& path, const Image& image) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = image.width;
  png.height = image.height;
  png.format = PNG_FORMAT_RGBA;
  // A stride of 0 makes the simplified API assume packed rows of width * 4 bytes, so image must be
  // RGBA8; a nonzero return means success.
  return png_image_write_to_file(&png, path.c_str(), 0, image.pixels.data(), 0, nullptr) != 0;
}

// ---- WebP ----

std::string encode_webp_lossless(const Image& img) {
  uint8_t* out = nullptr;
  const int stride = static_cast<int>(img.row_bytes());
  // Every layout other than rgba8 goes through the RGB encoder; a returned size of 0 yields an
  // empty string.
  const size_t n = img.layout == PixelLayout::rgba8
                       ? WebPEncodeLosslessRGBA(img.pixels.data(), static_cast<int>(img.width),
                                                static_cast<int>(img.height), stride, &out)
                       : WebPEncodeLosslessRGB(img.pixels.data(), static_cast<int>(img.width),
                                               static_cast<int>(img.height), stride, &out);
  std::string bytes(reinterpret_cast<char*>(out), n);
  WebPFree(out);
  return bytes;
}

std::string encode_webp_lossy(const Image& img, float quality, bool alpha_lossless) {
  WebPConfig config;
  WebPPicture picture;
  // Init failure returns an empty string before anything is allocated.
  if (!WebPConfigInit(&config) || !WebPPictureInit(&picture)) return {};
  config.quality = quality;
  config.alpha_compression = alpha_lossless ? 1 : 0;
  picture.width = static_cast<int>(img.width);
  picture.height = static_cast<int>(img.height);
  const int stride = static_cast<int>(img.row_bytes());
  const bool imported = img.layout == PixelLayout::rgba8
                            ? WebPPictureImportRGBA(&picture, img.pixels.data(), stride) != 0
                            : WebPPictureImportRGB(&picture, img.pixels.data(), stride) != 0;
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  // WebPMemoryWrite collects output through custom_ptr; writer and picture are released on every
  // path below, and any failure gives an empty string.
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool ok = imported && WebPEncode(&config, &picture) != 0;
  std::string bytes = ok ? std::string(reinterpret_cast<char*>(writer.mem), writer.size) : "";
  WebPMemoryWriterClear(&writer);
  WebPPictureFree(&picture);
  return bytes;
}

// ---- GIF ----

namespace {

struct GifWriteBuffer {
  std::string bytes;
};
int gif_test_write(GifFileType* gif, const GifByteType* data, int n) {
  static_cast<GifWriteBuffer*>(gif->UserData)
      ->bytes.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  // Returning n tells giflib every byte was written.
  return n;
}

}  // namespace

std::string encode_gif(int sw, int sh, const std::vector<GifColorType>& global,
                       const std::vector<GifFrame>& frames) {
  GifWriteBuffer buffer;
  int err = 0;
  GifFileType* gif = EGifOpen(&buffer, gif_test_write, &err);
  // Colour tables must have a power-of-two size of at least 2, so the list is padded with black: 1
  // colour becomes 2, 3 become 4, 5 become 8; an empty list means no table.
  auto make_map = [](const std::vector<GifColorType>& colors) -> ColorMapObject* {
    if (colors.empty()) return nullptr;
    int size = 2;
    while (size < static_cast<int>(colors.size())) size *= 2;
    std::vector<GifColorType> padded = colors;
    padded.resize(static_cast<size_t>(size), GifColorType{0, 0, 0});
    return GifMakeMapObject(size, padded.data());
  };
  ColorMapObject* gmap = make_map(global);
  // Writes GIF89 in the version field, the version that defines the graphic control extension
  // written below.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, sw, sh, 8, 0, gmap);
  for (const auto& f : frames) {
    // The control block is written only for a transparent index, with unspecified disposal and
    // zero delay.
    if (f.transparent >= 0) {
      GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, f.transparent};
      GifByteType ext[4];
      EGifGCBToExtension(&gcb, ext);
      EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext);
    }
    ColorMapObject* lmap = make_map(f.local_colors);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, lmap);
    std::vector<int> order;
    // giflib writes lines in the given order, so interlaced frames are fed in GIF's four passes: a
    // 5-row frame goes 0, 4, 2, 1, 3.
    if (f.interlace) {
      const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p) {
        for (int y = starts[p]; y < f.height; y += steps[p]) order.push_back(y);
      }
    } else {
      for (int y = 0; y < f.height; ++y) order.push_back(y);
    }
    for (int y : order) {
      // Row y is copied from indices, which holds width x height entries top to bottom.
      std::vector<GifPixelType> line(f.indices.begin() + y * f.width,
                                     f.indices.begin() + (y + 1) * f.width);
      EGifPutLine(gif, line.data(), f.width);
    }
    // Each frame's local map is freed once its descriptor is written.
    if (lmap != nullptr) GifFreeMapObject(lmap);
  }
  // Closing writes the trailer into buffer and frees gif; the global map is freed after it.
  EGifCloseFile(gif, &err);
  if (gmap != nullptr) GifFreeMapObject(gmap);
  return buffer.bytes;
}

// ---- TIFF ----

// Writes a TIFF file; `data` holds the samples contiguously (host order), rows top to bottom.
void write_tiff(const std::string& path, const TiffSpec& s, const void* data) {
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // Only the open is checked; later libtiff calls report nothing here.
  if (tif == nullptr) throw std::runtime_error("TIFFOpen failed");
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, s.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, s.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, s.spp);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, s.bps);
  // false leaves the tag out, for files that lack it.
  if (s.photometric_tag) TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, s.photometric);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, s.sample_format);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, s.planar);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, s.compression);
  if (s.orientation != 0) TIFFSetField(tif, TIFFTAG_ORIENTATION, s.orientation);
  // One extra sample counts as alpha: RGB with 4, separated with 5, any other photometric with 2;
  // extra gives its kind.
  const bool alpha = (s.photometric == PHOTOMETRIC_RGB && s.spp == 4) ||
                     (s.photometric == PHOTOMETRIC_SEPARATED && s.spp == 5) ||
                     (s.photometric != PHOTOMETRIC_RGB && s.spp == 2);
  if (alpha) {
    uint16_t extra = s.extra;
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  if (!s.colormap.empty()) {
    // The map holds all reds, then all greens, then all blues: a 2-bit palette has 12 values and n
    // = 4.
    const size_t n = s.colormap.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, s.colormap.data(), s.colormap.data() + n,
                 s.colormap.data() + 2 * n);
  }
  // Contiguous strips copy whole packed rows via row_bytes, so depths under 8 work there (3 pixels
  // of 1-bit grey take 1 byte); tiles and separate planes go through sample().
  const size_t sample_bytes = s.bps / 8;
  const size_t bits_row = size_t{s.width} * s.spp * s.bps;
  const size_t row_bytes = (bits_row + 7) / 8;
  const auto* bytes = static_cast<const uint8_t*>(data);
  // Pixel (1, 2), channel 0 of a 4-wide 16-bit RGB source sits at ((2 * 4 + 1) * 3) * 2 = 54
  // bytes.
  auto sample = [&](uint32_t x, uint32_t y, unsigned c) {
    return bytes + ((size_t{y} * s.width + x) * s.spp + c) * sample_bytes;
  };
  // Separate planes are written one whole pass per channel; contiguous data takes a single pass.
  const unsigned planes = s.planar == PLANARCONFIG_SEPARATE ? s.spp : 1;
  if (s.tile != 0) {
    TIFFSetField(tif, TIFFTAG_TILEWIDTH, s.tile);
    TIFFSetField(tif, TIFFTAG_TILELENGTH, s.tile);
    // The tile buffer size is asked of libtiff only after the tile tags are set.
    std::vector<uint8_t> tile(static_cast<size_t>(TIFFTileSize(tif)));
    for (unsigned p = 0; p < planes; ++p) {
      for (uint32_t ty = 0; ty < s.height; ty += s.tile) {
        for (uint32_t tx = 0; tx < s.width; tx += s.tile) {
          // Zeroing first leaves the parts past the right or bottom edge as zeros, since only
          // samples inside the image are copied.
          std::fill(tile.begin(), tile.end(), 0);
          uint8_t* out = tile.data();
          for (uint32_t y = ty; y < ty + s.tile; ++y) {
            for (uint32_t x = tx; x < tx + s.tile; ++x) {
              // A separate-plane tile takes one sample per pixel from channel p, a contiguous tile
              // all spp samples.
              for (unsigned c = 0; c < (planes > 1 ? 1u : s.spp); ++c) {
                if (x < s.width && y < s.height)
                  std::memcpy(out, sample(x, y, planes > 1 ? p : c), sample_bytes);
                out += sample_bytes;
              }
            }
          }
          // Tiles are addressed by their top-left pixel; the plane index matters only for separate
          // planes.
          TIFFWriteTile(tif, tile.data(), tx, ty, 0, static_cast<uint16_t>(p));
        }
      }
    }
  } else {
    // Rows are written in order, which libtiff's scanline writing requires once compression is
    // used.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, s.rows_per_strip);
    for (unsigned p = 0; p < planes; ++p) {
      for (uint32_t y = 0; y < s.height; ++y) {
        std::vector<uint8_t> row;
        // Separate planes gather channel p of each pixel into a row of width samples; contiguous
        // rows are copied straight from the packed source.
        if (planes > 1) {
          for (uint32_t x = 0; x < s.width; ++x) {
            row.insert(row.end(), sample(x, y, p), sample(x, y, p) + sample_bytes);
          }
        } else {
          row.assign(bytes + y * row_bytes, bytes + (y + 1) * row_bytes);
        }
        TIFFWriteScanline(tif, row.data(), y, static_cast<uint16_t>(p));
      }
    }
  }
  // Closing writes the directory, so the file is complete only after this.
  TIFFClose(tif);
}

}  // namespace kiv::test
