// EXIF orientation: each of the eight Orientation values as the transform that undoes it.
#include <utility>

#include "decode/rotation.hpp"
#include "kiv/decode.hpp"

namespace kiv {

// Values 5 and 7 go through flip_diagonally with a Diagonal kind, and the other six non-trivial
// values each map to one Rotation; 1, 0 and anything above 8 fall to the default and return the
// image untouched, never an error.
PResult<Image> apply_orientation(Image image, uint16_t orientation) {
  using decode::detail::Diagonal;
  switch (orientation) {
    case 2:
      return rotate_image(std::move(image), Rotation::flip_h);
    case 3:
      return rotate_image(std::move(image), Rotation::cw180);
    case 4:
      return rotate_image(std::move(image), Rotation::flip_v);
    case 5:
      return decode::detail::flip_diagonally(std::move(image), Diagonal::transpose);
    case 6:
      return rotate_image(std::move(image), Rotation::cw90);
    case 7:
      return decode::detail::flip_diagonally(std::move(image), Diagonal::transverse);
    case 8:
      return rotate_image(std::move(image), Rotation::cw270);
    default:
      return image;
  }
}

}  // namespace kiv
