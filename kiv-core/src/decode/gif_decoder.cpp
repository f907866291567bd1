// GIF through giflib: the first image, composed onto the logical screen as RGBA8 (pixels outside
// the frame, and transparent ones, stay transparent black). Later frames are never read.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "decode/formats.hpp"

namespace kiv::decode::detail {
namespace {

// What giflib reads through: the reader, and what the last read saw, so that a failure can name
// its cause (giflib gives one code, "failed to read", for several).
struct Source {
  Reader* reader;
  bool ended = false;     // a read came back short: the file ends early
  size_t last_size = 0;   // bytes asked for by the last read
  uint8_t last_byte = 0;  // its last byte
  // While the frame's last line is read, giflib goes on past its last pixel to the data's block
  // terminator, and a file that ends there still holds every pixel: the end of the file then
  // reads as that terminator (a zero length byte). Where giflib still needs data for a pixel it
  // refuses a terminator as a defect, so the line succeeds only when every pixel came (and a
  // failure is still told as the file ending early).
  bool end_reads_as_terminator = false;
  // Meanwhile giflib reads a sub-block's length byte, then its data: the length of the block
  // whose data is read next (0: a length byte comes next). Only a length byte may be that
  // terminator, never a data byte the file lacks.
  size_t block_data_due = 0;
};

extern "C" int on_gif_read(GifFileType* gif, GifByteType* out, int size) {
  auto* source = static_cast<Source*>(gif->UserData);
  if (size <= 0) return 0;
  const size_t n = source->reader->read(out, static_cast<size_t>(size));
  // giflib does not check every read (the LZW code size byte, for one): what a short read leaves
  // is zeros, never its uninitialised memory.
  if (n < static_cast<size_t>(size)) {
    std::memset(out + n, 0, static_cast<size_t>(size) - n);
    source->ended = true;
  }
  source->last_size = static_cast<size_t>(size);
  source->last_byte = out[size - 1];
  if (!source->end_reads_as_terminator) return static_cast<int>(n);
  const bool length_byte = size == 1 && source->block_data_due == 0;
  source->block_data_due = length_byte && n == 1 ? out[0] : 0;
  if (n == 0 && length_byte) return 1;
  return static_cast<int>(n);
}

std::string gif_error(const Source& source, int code) {
  if (source.ended) return "the GIF file ends early";
  // giflib fails without a code on a bad LZW code size (or a file cut just before it).
  if (code == 0) return "invalid GIF image data";
  const char* text = GifErrorString(code);
  return text != nullptr ? text : "GIF decoding failed (error " + std::to_string(code) + ")";
}

PipelineError gif_failure(const Source& source, int code) {
  return read_failure(*source.reader, gif_error(source, code));
}

struct GifCloser {
  GifFileType* gif;
  ~GifCloser() {
    if (gif != nullptr) {
      int ignored = 0;
      DGifCloseFile(gif, &ignored);
    }
  }
};

}  // namespace

PResult<Image> decode_gif(Reader& reader, uint64_t limit) {
  int error = 0;
  Source source{&reader};
  GifFileType* gif = DGifOpen(&source, on_gif_read, &error);
  if (gif == nullptr) return gif_failure(source, error);
  GifCloser closer{gif};

  int transparent = -1;  // from the graphic control extension before the first image
  for (;;) {
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(gif, &record) == GIF_ERROR) return gif_failure(source, gif->Error);
    if (record == TERMINATE_RECORD_TYPE) return PipelineError::codec("the GIF file holds no image");
    if (record == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return gif_failure(source, gif->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext != nullptr) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return gif_failure(source, gif->Error);
      }
      continue;
    }
    if (record != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) {
      // The descriptor's last read is the LZW minimum code size, which giflib takes only up to
      // 8. Sizes 9 to 11 are valid (every code still fits in 12 bits) but giflib cannot read
      // them.
      if (!source.ended && source.last_size == 1 && source.last_byte > 8) {
        const std::string size = std::to_string(source.last_byte);
        return PipelineError::codec(source.last_byte < 12
                                        ? "GIF images of LZW minimum code size " + size +
                                              " are not supported"
                                        : "invalid GIF LZW minimum code size " + size);
      }
      return gif_failure(source, gif->Error);
    }
    break;
  }

  const GifImageDesc& desc = gif->Image;
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif->SColorMap;
  if (map == nullptr || map->Colors == nullptr) {
    return PipelineError::codec("the GIF image has no colour table");
  }
  if (desc.Left < 0 || desc.Top < 0 || desc.Width < 0 || desc.Height < 0) {
    return PipelineError::codec("invalid GIF image descriptor");
  }
  if (desc.Width == 0 || desc.Height == 0) {
    return PipelineError::codec("the GIF image has zero width or height");
  }
  const auto left = static_cast<uint32_t>(desc.Left), top = static_cast<uint32_t>(desc.Top);
  const auto fw = static_cast<uint32_t>(desc.Width), fh = static_cast<uint32_t>(desc.Height);
  // A screen of zero width or height is taken as "as large as the frame".
  uint32_t sw = gif->SWidth > 0 ? static_cast<uint32_t>(gif->SWidth) : left + fw;
  uint32_t sh = gif->SHeight > 0 ? static_cast<uint32_t>(gif->SHeight) : top + fh;
  auto canvas = allocate_image(sw, sh, PixelLayout::rgba8, limit, true);
  if (!canvas) return canvas;

  std::vector<GifPixelType> line(fw);
  // Rows of an interlaced image arrive in four passes.
  static constexpr uint32_t kStart[4] = {0, 4, 2, 1};
  static constexpr uint32_t kStep[4] = {8, 8, 4, 2};
  const int passes = desc.Interlace ? 4 : 1;
  // The data stops being read after the last line that lands on the screen, in the order the
  // lines are stored: a frame may be far larger than its screen (65535 x 65535 on 1 x 1).
  const uint64_t visible_rows = top >= sh ? 0 : std::min<uint64_t>(fh, uint64_t{sh} - top);
  uint64_t lines_needed = 0;
  uint64_t before = 0;  // lines stored in the earlier passes
  for (int pass = 0; pass < passes; ++pass) {
    const uint64_t start = desc.Interlace ? kStart[pass] : 0;
    const uint64_t step = desc.Interlace ? kStep[pass] : 1;
    if (start < visible_rows) lines_needed = before + (visible_rows - start + step - 1) / step;
    if (start < fh) before += (fh - start + step - 1) / step;
  }
  uint32_t lines_read = 0;
  for (int pass = 0; pass < passes; ++pass) {
    const uint32_t start = desc.Interlace ? kStart[pass] : 0;
    const uint32_t step = desc.Interlace ? kStep[pass] : 1;
    for (uint32_t y = start; y < fh && lines_read < lines_needed; y += step) {
      // Data that ends before the frame's last pixel fails on every line, its last one too.
      source.end_reads_as_terminator = ++lines_read == fh;
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) {
        return gif_failure(source, gif->Error);
      }
      const uint64_t cy = uint64_t{top} + y;
      if (cy >= sh) continue;
      uint8_t* out = canvas->row(static_cast<uint32_t>(cy));
      for (uint32_t x = 0; x < fw; ++x) {
        const uint64_t cx = uint64_t{left} + x;
        if (cx >= sw) break;
        const int index = line[x];
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType& c = map->Colors[index];
        uint8_t* px = out + cx * 4;
        px[0] = c.Red;
        px[1] = c.Green;
        px[2] = c.Blue;
        px[3] = 255;
      }
    }
  }
  return canvas;
}

std::optional<Size> gif_size(Reader& reader) {
  uint8_t head[10];
  if (!reader.read_exact(head, sizeof head)) return std::nullopt;
  if (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0)
    return std::nullopt;
  const uint32_t w = head[6] | (uint32_t{head[7]} << 8);
  const uint32_t h = head[8] | (uint32_t{head[9]} << 8);
  return Size{w, h};
}

}  // namespace kiv::decode::detail
