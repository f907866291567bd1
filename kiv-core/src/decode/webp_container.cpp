// The walk over a WebP file's chunk headers, with libwebp's checks of the container: a chunk
// larger than a chunk may be, or reaching past the RIFF's end, is a damaged file.
#include "decode/webp_container.hpp"

#include <algorithm>
#include <cstring>

#include "base/byte_order.hpp"

namespace kiv::decode::detail {
namespace {

using base::detail::le24;
using base::detail::le32;

constexpr uint32_t kMaxChunkPayload = ~0u - 8 - 1;
constexpr uint32_t kVp8xSize = 10;
constexpr uint32_t kAnimSize = 6;
constexpr uint32_t kFrameHeaderSize = 16;  // of an ANMF chunk, before its own chunks
constexpr uint32_t kAnimationFlag = 0x02;
constexpr uint32_t kAlphaFlag = 0x10;
constexpr size_t kBitstreamHeadBytes = 64;  // more than any bitstream's header needs
// The bytes after a still image's chunk that are read with it however they look.
constexpr uint64_t kTrailingBytes = 64 * 1024;

bool is(const uint8_t* tag, const char* name) { return std::memcmp(tag, name, 4) == 0; }

// The header of the chunk at pos, when the data holds all 8 bytes of it.
bool chunk_at(Reader& reader, uint64_t pos, uint64_t data_end, uint8_t tag[4], WebpChunk& chunk) {
  uint8_t head[8];
  if (pos > data_end || data_end - pos < 8 || !reader.seek(pos) || !reader.read_exact(head, 8)) {
    return false;
  }
  std::memcpy(tag, head, 4);
  chunk = {pos, le32(head + 4)};
  return true;
}

// Walks an animation's chunks from after the VP8X chunk up to its first frame.
void find_first_frame(Reader& reader, WebpFile& file, uint64_t data_end) {
  uint64_t pos = file.vp8x->end();
  uint8_t tag[4];
  WebpChunk chunk;
  while (pos < file.riff_end && chunk_at(reader, pos, data_end, tag, chunk)) {
    if (chunk.size > kMaxChunkPayload || chunk.end() > file.riff_end) return;
    if (is(tag, "ANIM") && !file.anim) file.anim = chunk;
    if (is(tag, "ANMF")) {
      file.first_frame = chunk;
      return;
    }
    pos = chunk.end();
  }
}

}  // namespace

std::optional<WebpBitstreamInfo> webp_bitstream_info(Reader& reader, const WebpChunk& chunk,
                                                     VP8StatusCode* status, uint64_t most) {
  // The chunk header and the bitstream's first bytes, read by libwebp as a bitstream of its own.
  uint8_t head[8 + kBitstreamHeadBytes];
  size_t n = 0;
  const auto want = static_cast<size_t>(std::min<uint64_t>(sizeof head, most));
  if (reader.seek(chunk.offset)) n = reader.read(head, want);
  WebPBitstreamFeatures features;
  const VP8StatusCode got =
      n >= 8 ? WebPGetFeatures(head, n, &features) : VP8_STATUS_NOT_ENOUGH_DATA;
  if (status != nullptr) *status = got;
  if (got != VP8_STATUS_OK) return std::nullopt;
  return WebpBitstreamInfo{static_cast<uint32_t>(features.width),
                           static_cast<uint32_t>(features.height), features.has_alpha != 0,
                           features.format == 2};
}

WebpHeader read_webp_header(Reader& reader) {
  WebpHeader header;
  WebpFile& file = header.file;
  WebPBitstreamFeatures& features = header.features;
  std::memset(&features, 0, sizeof features);
  uint8_t riff[12];
  if (!reader.seek(0) || !reader.read_exact(riff, sizeof riff) || !is(riff, "RIFF")) {
    return header;
  }
  const uint64_t data_end = reader.size().value_or(UINT64_MAX);
  header.chunked = true;
  auto fail = [&](VP8StatusCode status) {
    header.status = status;
    return header;
  };
  const uint32_t riff_size = le32(riff + 4);
  if (!is(riff + 8, "WEBP") || riff_size < 12 || riff_size > kMaxChunkPayload) {
    return fail(VP8_STATUS_BITSTREAM_ERROR);
  }
  file.riff_end = uint64_t{riff_size} + 8;

  uint8_t tag[4];
  WebpChunk chunk;
  if (!chunk_at(reader, 12, data_end, tag, chunk)) return fail(VP8_STATUS_NOT_ENOUGH_DATA);
  if (is(tag, "VP8 ") || is(tag, "VP8L")) {
    if (chunk.size > riff_size - 12) return fail(VP8_STATUS_BITSTREAM_ERROR);
    file.bitstream = chunk;
  } else if (!is(tag, "VP8X")) {
    header.chunked = false;  // a bitstream straight after the RIFF header, or no image
    return header;
  } else {
    uint8_t body[kVp8xSize];
    if (chunk.size != kVp8xSize) return fail(VP8_STATUS_BITSTREAM_ERROR);
    if (!reader.read_exact(body, sizeof body)) return fail(VP8_STATUS_NOT_ENOUGH_DATA);
    file.vp8x = chunk;
    file.flags = le32(body);
    file.canvas_width = le24(body + 4) + 1;
    file.canvas_height = le24(body + 7) + 1;
    features.width = static_cast<int>(file.canvas_width);
    features.height = static_cast<int>(file.canvas_height);
    if (uint64_t(features.width) * uint64_t(features.height) >= uint64_t{1} << 32) {
      return fail(VP8_STATUS_BITSTREAM_ERROR);
    }
    features.has_alpha = (file.flags & kAlphaFlag) != 0;
    if (file.animated()) {
      features.has_animation = 1;
      find_first_frame(reader, file, data_end);
      return header;
    }
    // The chunks before the image's bitstream, each inside the RIFF; an ALPH chunk among them
    // is the lossy bitstream's alpha. Without a bitstream the canvas is all that is known.
    uint64_t pos = chunk.end();
    for (;;) {
      if (!chunk_at(reader, pos, data_end, tag, chunk)) return header;
      if (chunk.size > kMaxChunkPayload || chunk.end() > file.riff_end) {
        return fail(VP8_STATUS_BITSTREAM_ERROR);
      }
      if (is(tag, "VP8 ") || is(tag, "VP8L")) break;
      if (chunk.end() > data_end) return header;
      if (is(tag, "ALPH")) file.alpha = chunk;
      pos = chunk.end();
    }
    file.bitstream = chunk;
    features.has_alpha |= file.alpha.has_value();
  }
  file.lossless = is(tag, "VP8L");
  VP8StatusCode status = VP8_STATUS_OK;
  const auto info = webp_bitstream_info(reader, *file.bitstream, &status);
  if (!info) {
    // A bitstream cut before its header is complete leaves the canvas of an extended file.
    if (status == VP8_STATUS_NOT_ENOUGH_DATA && file.vp8x) return header;
    return fail(status);
  }
  if (file.vp8x &&
      (info->width != uint32_t(features.width) || info->height != uint32_t(features.height))) {
    return fail(VP8_STATUS_BITSTREAM_ERROR);
  }
  features.width = static_cast<int>(info->width);
  features.height = static_cast<int>(info->height);
  // A lossless bitstream says itself whether it has alpha; a lossy one has it from the
  // extended header or an ALPH chunk.
  if (file.lossless) features.has_alpha = info->alpha || file.alpha.has_value();
  features.format = file.lossless ? 2 : 1;
  return header;
}

std::optional<WebpFrameChunks> webp_frame_chunks(Reader& reader, const WebpChunk& frame) {
  if (frame.size < kFrameHeaderSize) return std::nullopt;
  WebpFrameChunks chunks;
  uint64_t pos = frame.payload() + kFrameHeaderSize;
  uint8_t tag[4];
  WebpChunk chunk;
  while (chunk_at(reader, pos, frame.payload_end(), tag, chunk)) {
    if (chunk.payload_end() > frame.payload_end()) return std::nullopt;
    if (is(tag, "ALPH") && !chunks.alpha) {
      chunks.alpha = chunk;
    } else if (is(tag, "VP8 ") || is(tag, "VP8L")) {
      chunks.bitstream = chunk;
      return chunks;
    } else {
      return std::nullopt;
    }
    pos = chunk.end();
  }
  return std::nullopt;
}

namespace {

// Parses the frame whose ANMF chunk is at pos (padded: its payload's size with padding) as the
// animation decoder does: the frame header, then an ALPH chunk and the image's chunk, however
// far they reach inside the RIFF, then whatever follows is the next chunk. Gives where that
// is; nothing for a frame the decoder refuses. A frame of neither ALPH nor image is no frame.
std::optional<uint64_t> parse_frame(Reader& reader, const WebpFile& file, uint64_t pos,
                                    uint64_t padded, bool& is_frame) {
  const uint64_t end = file.riff_end;
  uint8_t head[kFrameHeaderSize];
  if (padded < kFrameHeaderSize || !reader.seek(pos + 8) || !reader.read_exact(head, sizeof head)) {
    return std::nullopt;
  }
  const uint64_t x = 2 * uint64_t{le24(head)}, y = 2 * uint64_t{le24(head + 3)};
  const uint64_t w = uint64_t{le24(head + 6)} + 1, h = uint64_t{le24(head + 9)} + 1;
  if (w * h >= uint64_t{1} << 32) return std::nullopt;
  const uint64_t start = pos + 8 + kFrameHeaderSize;
  const uint64_t payload = padded - kFrameHeaderSize;
  if (end - start < 8 || end - start < payload) return std::nullopt;
  bool alpha = false, image = false;
  uint64_t width = w, height = h;
  uint64_t p = start;
  uint8_t tag[4];
  WebpChunk chunk;
  for (bool done = false; !done;) {
    if (!chunk_at(reader, p, end, tag, chunk) || chunk.size > kMaxChunkPayload ||
        chunk.end() > end) {
      return std::nullopt;
    }
    const bool vp8l = is(tag, "VP8L");
    if (is(tag, "ALPH") && !alpha) {
      alpha = true;
      p = chunk.end();
    } else if ((vp8l || is(tag, "VP8 ")) && !image) {
      if (vp8l && alpha) return std::nullopt;  // a lossless image has its own alpha
      const auto info = webp_bitstream_info(reader, chunk, nullptr, chunk.end() - chunk.offset);
      if (!info) return std::nullopt;
      image = true;
      width = info->width;
      height = info->height;
      p = chunk.end();
    } else {
      done = true;
    }
    if (p == end) {
      done = true;
    } else if (end - p < 8) {
      return std::nullopt;
    }
  }
  if (p - start > payload) return std::nullopt;
  is_frame = alpha || image;
  // A frame with alpha and no image is incomplete, and every frame lies on the canvas.
  if (is_frame && (!image || x + width > file.canvas_width || y + height > file.canvas_height)) {
    return std::nullopt;
  }
  return p;
}

}  // namespace

std::optional<uint64_t> webp_animation_first_frame_end(Reader& reader, const WebpFile& file) {
  const uint64_t end = file.riff_end;
  uint64_t pos = file.vp8x->end();
  bool anim = false;
  std::optional<uint64_t> first_end;
  uint8_t tag[4];
  WebpChunk chunk;
  do {
    if (!chunk_at(reader, pos, end, tag, chunk) || chunk.size > kMaxChunkPayload ||
        chunk.end() > end) {
      return std::nullopt;
    }
    if (is(tag, "VP8X") || is(tag, "ALPH") || is(tag, "VP8 ") || is(tag, "VP8L")) {
      return std::nullopt;  // an image outside a frame, or a second extended header
    }
    const uint64_t padded = chunk.size + (chunk.size & 1);
    if (is(tag, "ANIM")) {
      if (padded < kAnimSize) return std::nullopt;
      anim = true;
      pos = chunk.end();
    } else if (is(tag, "ANMF")) {
      bool is_frame = false;
      if (!anim) return std::nullopt;  // the ANIM chunk comes before the frames
      const auto next = parse_frame(reader, file, pos, padded, is_frame);
      if (!next) return std::nullopt;
      if (is_frame && !first_end) first_end = *next;
      pos = *next;
    } else {
      pos = chunk.end();
    }
  } while (pos != end);
  return first_end;
}

namespace {

// Appends bytes [from, to) of the file.
bool append(Reader& reader, uint64_t from, uint64_t to, std::vector<uint8_t>& out) {
  const size_t old = out.size();
  const size_t n = static_cast<size_t>(to - from);
  out.resize(old + n);
  return reader.seek(from) && reader.read_exact(out.data() + old, n);
}

}  // namespace

bool read_webp_still_image(Reader& reader, const WebpFile& file, uint64_t most,
                           std::vector<uint8_t>& out) {
  out.clear();
  if (file.alpha && !file.lossless && !append(reader, file.alpha->offset, file.alpha->end(), out)) {
    return false;
  }
  const WebpChunk& image = *file.bitstream;
  uint64_t to = std::min(image.end(), file.riff_end);
  if (file.riff_end - to <= kTrailingBytes) {
    to = file.riff_end;
  } else {
    uint8_t tag[4];
    WebpChunk chunk;
    for (uint64_t pos = to; pos < file.riff_end; pos = chunk.end()) {
      if (!chunk_at(reader, pos, file.riff_end, tag, chunk) || chunk.end() > file.riff_end) {
        to = file.riff_end;
        break;
      }
    }
  }
  return append(reader, image.offset, std::min(to, image.offset + most), out);
}

bool read_webp_first_frame(Reader& reader, const WebpFile& file, uint64_t first_frame_end,
                           std::vector<uint8_t>& out) {
  out.assign({'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'});
  const WebpChunk& frame = *file.first_frame;
  if (!append(reader, file.vp8x->offset, file.vp8x->end(), out) ||
      !append(reader, file.anim->offset, file.anim->end(), out)) {
    return false;
  }
  // The frame's chunk as far as its parsing took it.
  const auto frame_size = static_cast<uint32_t>(first_frame_end - frame.payload());
  out.insert(out.end(), {'A', 'N', 'M', 'F'});
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(frame_size >> (8 * i)));
  if (!append(reader, frame.payload(), first_frame_end, out)) return false;
  const auto riff_size = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riff_size >> (8 * i));
  return true;
}

}  // namespace kiv::decode::detail
