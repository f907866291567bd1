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

namespace kiv::resize::detail {

// int16 lanes of the widest vector the machine runs (8, 16 or 32).
size_t lanes();
// Source rows that one horizontal block handles: lanes() / 4.
inline size_t rows_per_block() { return lanes() / 4; }

// Writes pixel pairs first_pair .. first_pair + pairs - 1 of rows[0 .. rows_per_block() - 1]
// into the horizontal input `block` (which starts at first_pair); pixels at width and beyond are
// zero (rows below the image point to a row of zeros). rgba premultiplies; otherwise rows are
// RGB8.
void convert_rows(const uint8_t* const* rows, uint32_t width, bool rgba, size_t first_pair,
                  size_t pairs, int16_t* block);

// Horizontal pass over one block for output pixels x0 .. x1 - 1: pixel x reads pairs
// start_pair[x] .. + taps_pairs - 1 (block starts at first_pair) with the weights
// weights[x * taps_pairs ...]; the results go to the intermediate pair rows
// out[0 .. rows_per_block()/2 - 1], 8 samples per output pixel.
void horizontal(const int16_t* block, size_t first_pair, uint32_t x0, uint32_t x1,
                const uint32_t* start_pair, const int32_t* weights, size_t taps_pairs,
                int16_t* const* out);

// Vertical pass for one output row over taps_pairs intermediate pair rows; writes `samples`
// 8-bit samples (4 per pixel: RGBA, or RGB plus a junk fourth byte) to out. The last step may
// run up to lanes() / 2 samples past `samples`, so out needs that much room and each row twice
// that many readable samples beyond its 2 * samples. rgba divides the colour by the filtered
// alpha.
void vertical(const int16_t* const* rows, const int32_t* weights, size_t taps_pairs, size_t samples,
              bool rgba, uint8_t* out);

// RGBX to RGB for `pixels` pixels.
void pack_rgb(const uint8_t* rgbx, size_t pixels, uint8_t* rgb);

}  // namespace kiv::resize::detail
