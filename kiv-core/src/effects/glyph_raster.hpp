// An accumulation rasteriser: segments add signed area to the cells they cross, and the coverage
// of a cell is the absolute value of the running sum of those areas in row-major order (not
// clamped to 1, so overlapping contours may exceed it). Private to the effects module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kiv::effects::detail {

struct Point {
  float x = 0.0f;
  float y = 0.0f;
};

class AccumulationRaster {
 public:
  // width x height cells; coordinates run from 0 to width and 0 to height, x to the right and
  // y downward. Points outside are pulled onto the border.
  AccumulationRaster(uint32_t width, uint32_t height);

  void line(Point p0, Point p1);
  void quad(Point p0, Point p1, Point p2);
  void cubic(Point p0, Point p1, Point p2, Point p3);

  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }

  // Calls fn(x, y, coverage) for every cell in row-major order.
  template <class Fn>
  void for_each_cell(Fn&& fn) const {
    float sum = 0.0f;
    size_t i = 0;
    for (uint32_t y = 0; y < height_; ++y) {
      for (uint32_t x = 0; x < width_; ++x, ++i) {
        sum += area_[i];
        fn(x, y, sum < 0.0f ? -sum : sum);
      }
    }
  }

 private:
  void add(int64_t index, float value) {
    if (index >= 0 && static_cast<size_t>(index) < area_.size()) area_[index] += value;
  }
  Point clip(Point p) const;

  uint32_t width_;
  uint32_t height_;
  std::vector<float> area_;
};

}  // namespace kiv::effects::detail
