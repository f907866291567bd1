// The transforms of rotation.cpp that only EXIF orientation asks for (private to the decoder).
#pragma once

#include <cstdint>

#include "kiv/image.hpp"

namespace kiv::decode::detail {

// Orientation 5 mirrors across the main diagonal (transpose), 7 across the other (transverse).
enum class Diagonal : uint8_t { transpose, transverse };

// Swaps width and height; fails with allocation_error naming the turned size when its buffer
// cannot be had.
PResult<Image> flip_diagonally(Image image, Diagonal diagonal);

}  // namespace kiv::decode::detail
