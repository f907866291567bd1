// The chunks of a WebP file, found by walking its RIFF chunk headers: the image's own chunks are
// found however many bytes of metadata stand before them, and only they are read into memory.
// The answers are libwebp's for the same file read whole.
#pragma once

#include <webp/decode.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "decode/reader.hpp"

namespace kiv::decode::detail {

struct WebpChunk {
  uint64_t offset = 0;  // of the chunk's header
  uint32_t size = 0;    // of its payload, as the header gives it
  uint64_t payload() const { return offset + 8; }
  uint64_t payload_end() const { return payload() + size; }
  uint64_t end() const { return payload_end() + (size & 1); }  // with its padding byte
};

struct WebpFile {
  uint64_t riff_end = 0;  // where the RIFF header says the file ends
  std::optional<WebpChunk> vp8x;
  uint32_t flags = 0;  // of the VP8X chunk, and its canvas
  uint32_t canvas_width = 0, canvas_height = 0;
  // A still image's bitstream (VP8 or VP8L) and the ALPH chunk before it, if any.
  std::optional<WebpChunk> bitstream;
  bool lossless = false;
  std::optional<WebpChunk> alpha;
  // An animation's ANIM chunk and its first frame.
  std::optional<WebpChunk> anim;
  std::optional<WebpChunk> first_frame;

  bool animated() const { return vp8x && (flags & 0x02) != 0; }
};

struct WebpHeader {
  // False for a file that is not a container of chunks (no RIFF header, or none of VP8X, VP8
  // and VP8L after it): libwebp reads it as a bare bitstream, whole.
  bool chunked = false;
  VP8StatusCode status = VP8_STATUS_OK;  // what libwebp's feature reading answers
  WebPBitstreamFeatures features{};
  WebpFile file;
};

// Reads the RIFF header and walks the chunk headers from the reader's start: for a still image
// up to its bitstream chunk, whose first bytes give the features, for an animation up to its
// first frame.
WebpHeader read_webp_header(Reader& reader);

// The width, height, alpha and kind (VP8L or not) of the bitstream in the chunk (the chunk of a
// still image, or one inside a frame), from its first bytes (at most `most` of them, the chunk's
// header included); nothing when they are not those of a bitstream libwebp reads.
struct WebpBitstreamInfo {
  uint32_t width = 0, height = 0;
  bool alpha = false;
  bool lossless = false;
};
std::optional<WebpBitstreamInfo> webp_bitstream_info(Reader& reader, const WebpChunk& chunk,
                                                     VP8StatusCode* status = nullptr,
                                                     uint64_t most = UINT64_MAX);

// A frame's bitstream chunk and the ALPH chunk before it (inside an ANMF chunk).
struct WebpFrameChunks {
  std::optional<WebpChunk> alpha;
  WebpChunk bitstream;
};
std::optional<WebpFrameChunks> webp_frame_chunks(Reader& reader, const WebpChunk& frame);

// Walks an animation's chunks after its VP8X as the animation decoder parses the whole file,
// reading only the chunk and frame headers and the first bytes of each frame's bitstream, with
// its checks: every chunk inside the RIFF, an ANIM chunk before the frames, no image outside a
// frame, each frame an image inside the canvas (after an ALPH chunk, for a lossy one), at least
// one frame. Gives where the parsing of the first frame ends (its ANMF chunk may claim more, and
// the parsing goes on from there), or nothing for a file the decoder refuses.
std::optional<uint64_t> webp_animation_first_frame_end(Reader& reader, const WebpFile& file);

// The chunks libwebp decodes a still image from, read from the file: the ALPH chunk of a lossy
// image and the bitstream chunk, headers and padding included. libwebp reads a damaged bitstream
// on past the size its chunk gives, into the bytes after it up to the RIFF's end, so these are
// read too (at most up to `most` bytes in all) unless they are more than 64 KiB of whole chunks,
// which no bitstream its chunk's size places before them reaches into.
bool read_webp_still_image(Reader& reader, const WebpFile& file, uint64_t most,
                           std::vector<uint8_t>& out);

// A RIFF file of the VP8X and ANIM chunks and the first frame as far as its parsing ends
// (first_frame_end): the animation as far as its first frame.
bool read_webp_first_frame(Reader& reader, const WebpFile& file, uint64_t first_frame_end,
                           std::vector<uint8_t>& out);

}  // namespace kiv::decode::detail
