// The nine-anchor placement shared by the text and the image watermark.
#include <cstdint>

#include "kiv/effects.hpp"

namespace kiv {

std::pair<int32_t, int32_t> watermark_origin(WatermarkPosition position, uint32_t width,
                                             uint32_t height, uint32_t box_width,
                                             uint32_t box_height, uint32_t padding) {
  // Unsigned arithmetic wraps by definition; converting the result to int32_t is modular in
  // C++20, which together is 32-bit signed wrapping arithmetic without undefined behaviour.
  auto wrap = [](uint32_t v) { return static_cast<int32_t>(v); };
  const int32_t pad = wrap(padding);
  const int32_t left = pad;
  const int32_t centre_x = wrap(width - box_width) / 2;
  const int32_t right = wrap(width - box_width - padding);
  const int32_t top = pad;
  const int32_t centre_y = wrap(height - box_height) / 2;
  const int32_t bottom = wrap(height - box_height - padding);
  switch (position) {
    case WatermarkPosition::top_left:
      return {left, top};
    case WatermarkPosition::top_center:
      return {centre_x, top};
    case WatermarkPosition::top_right:
      return {right, top};
    case WatermarkPosition::center_left:
      return {left, centre_y};
    case WatermarkPosition::center:
      return {centre_x, centre_y};
    case WatermarkPosition::center_right:
      return {right, centre_y};
    case WatermarkPosition::bottom_left:
      return {left, bottom};
    case WatermarkPosition::bottom_center:
      return {centre_x, bottom};
    case WatermarkPosition::bottom_right:
      return {right, bottom};
  }
  return {right, bottom};
}

}  // namespace kiv
