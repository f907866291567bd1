// The vector loops of the separable resampler, compiled for several instruction sets and chosen
// at run time for the machine.
//
// Data layouts (all samples int16 with 6 fractional bits, so 255 is 16320):
// - A pixel has four channels: RGBA, premultiplied by alpha, or RGB plus a zero fourth channel.
// - A "pair" is two neighbouring samples of one channel side by side, the operand layout of a
//   16-bit multiply-add that sums two products into 32 bits. Weights come as pairs too: one
//   int32 holds the weight of the first tap in its low half and the next tap's in its high half.
// - Horizontal input (one block of rows_per_block() source rows): for each source pixel pair q
//   (pixels 2q and 2q+1), two vectors of lanes() samples; block b of the first holds row 2b's
//   pair (8 samples: c0 c0' c1 c1' c2 c2' c3 c3'), block b of the second row 2b+1's.
// - Intermediate rows come in pairs (source rows 2p and 2p+1): for each output pixel the eight
//   samples A.c0 B.c0 A.c1 B.c1 A.c2 B.c2 A.c3 B.c3.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kiv::resize_detail {

// int16 lanes of the widest vector the machine runs (8, 16 or 32).
size_t lanes();
// Source rows that one horizontal block handles: lanes() / 4.
inline size_t rows_per_block() { return lanes() / 4; }

// Writes one source row into the horizontal input of its block: pixel pairs 0 .. pairs-1, where
// pixels at width and beyond are zero. rgba premultiplies; otherwise the row is RGB8.
// `row` may be null for a row below the image (all zero). `slot` is the row's index in its block.
void convert_row(const uint8_t* row, uint32_t width, bool rgba, size_t pairs, size_t slot,
                 int16_t* block);

// Horizontal pass over one block: output pixel x reads pairs start_pair[x] .. + taps_pairs - 1
// with the weights weights[x * taps_pairs ...]; the results go to the intermediate pair rows
// out[0 .. rows_per_block()/2 - 1], 8 samples per output pixel.
void horizontal(const int16_t* block, uint32_t out_width, const uint32_t* start_pair,
                const int32_t* weights, size_t taps_pairs, int16_t* const* out);

// Vertical pass for one output row over taps_pairs intermediate pair rows; writes `samples`
// 8-bit samples (4 per pixel: RGBA, or RGB plus a junk fourth byte) to out, which has room for
// whole vectors beyond `samples`. rgba divides the colour by the filtered alpha.
void vertical(const int16_t* const* rows, const int32_t* weights, size_t taps_pairs,
              size_t samples, bool rgba, uint8_t* out);

// RGBX to RGB for `pixels` pixels.
void pack_rgb(const uint8_t* rgbx, size_t pixels, uint8_t* rgb);

}  // namespace kiv::resize_detail
