// The accumulation rasteriser. Each line adds, per cell row it crosses, the signed area between
// the line and the cell's right edge, split over the cells the line passes; curves are flattened
// into lines first.
#include "glyph_raster.hpp"

#include <algorithm>
#include <cmath>

namespace kiv::effects::detail {

AccumulationRaster::AccumulationRaster(uint32_t width, uint32_t height)
    // Two spare cells: a line at the right edge spills into the next row's first cells.
    : width_(width), height_(height), area_(size_t{width} * height + 2, 0.0f) {}

Point AccumulationRaster::clip(Point p) const {
  // Rounding may put a point a hair outside the box computed from the same outline.
  const float w = static_cast<float>(width_);
  const float h = static_cast<float>(height_);
  p.x = std::isnan(p.x) ? 0.0f : std::clamp(p.x, 0.0f, w);
  p.y = std::isnan(p.y) ? 0.0f : std::clamp(p.y, 0.0f, h);
  return p;
}

void AccumulationRaster::line(Point a, Point b) {
  Point p0 = clip(a);
  Point p1 = clip(b);
  if (p0.y == p1.y) return;
  float dir = 1.0f;
  if (p0.y > p1.y) {
    std::swap(p0, p1);
    dir = -1.0f;
  }
  const float dxdy = (p1.x - p0.x) / (p1.y - p0.y);
  float x = p0.x;
  const int64_t w = width_;
  const int64_t y_begin = static_cast<int64_t>(p0.y);
  const int64_t y_end = std::min<int64_t>(height_, static_cast<int64_t>(std::ceil(p1.y)));
  for (int64_t y = y_begin; y < y_end; ++y) {
    const int64_t row = y * w;
    const float dy =
        std::min(static_cast<float>(y + 1), p1.y) - std::max(static_cast<float>(y), p0.y);
    const float x_next = x + dxdy * dy;
    const float d = dy * dir;
    const float xa = std::min(x, x_next);
    const float xb = std::max(x, x_next);
    const float xa_floor = std::floor(xa);
    const int64_t ia = static_cast<int64_t>(xa_floor);
    const float xb_ceil = std::ceil(xb);
    const int64_t ib = static_cast<int64_t>(xb_ceil);
    if (ib <= ia + 1) {
      // Within one cell: the area right of the line's mean x goes to the next cell.
      const float xm = 0.5f * (x + x_next) - xa_floor;
      add(row + ia, d - d * xm);
      add(row + ia + 1, d * xm);
    } else {
      const float s = 1.0f / (xb - xa);
      const float fa = xa - xa_floor;
      const float a0 = 0.5f * s * (1.0f - fa) * (1.0f - fa);
      const float fb = xb - xb_ceil + 1.0f;
      const float am = 0.5f * s * fb * fb;
      add(row + ia, d * a0);
      if (ib == ia + 2) {
        add(row + ia + 1, d * (1.0f - a0 - am));
      } else {
        const float a1 = s * (1.5f - fa);
        add(row + ia + 1, d * (a1 - a0));
        for (int64_t xi = ia + 2; xi < ib - 1; ++xi) add(row + xi, d * s);
        const float a2 = a1 + static_cast<float>(ib - ia - 3) * s;
        add(row + ib - 1, d * (1.0f - a2 - am));
      }
      add(row + ib, d * am);
    }
    x = x_next;
  }
}

namespace {

Point lerp(float t, Point a, Point b) { return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}; }

// Segments for a curve whose second differences have the squared size dev2: enough that the
// flattening error stays well below a tenth of a cell.
int segments_for(float dev2) {
  const float n = std::floor(std::sqrt(std::sqrt(3.0f * dev2)));
  return 1 + static_cast<int>(std::min(n, 1000.0f));
}

}  // namespace

void AccumulationRaster::quad(Point p0, Point p1, Point p2) {
  const float dx = p0.x - 2.0f * p1.x + p2.x;
  const float dy = p0.y - 2.0f * p1.y + p2.y;
  const float dev2 = dx * dx + dy * dy;
  if (!(dev2 >= 0.333f)) {
    line(p0, p2);
    return;
  }
  const int n = segments_for(dev2);
  Point prev = p0;
  for (int i = 1; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const Point next = lerp(t, lerp(t, p0, p1), lerp(t, p1, p2));
    line(prev, next);
    prev = next;
  }
  line(prev, p2);
}

void AccumulationRaster::cubic(Point p0, Point p1, Point p2, Point p3) {
  const float ax = p0.x - 2.0f * p1.x + p2.x, ay = p0.y - 2.0f * p1.y + p2.y;
  const float bx = p1.x - 2.0f * p2.x + p3.x, by = p1.y - 2.0f * p2.y + p3.y;
  const float dev2 = std::max(ax * ax + ay * ay, bx * bx + by * by);
  if (!(dev2 >= 0.333f)) {
    line(p0, p3);
    return;
  }
  const int n = segments_for(dev2 * 2.25f);
  Point prev = p0;
  for (int i = 1; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n);
    const Point q0 = lerp(t, p0, p1), q1 = lerp(t, p1, p2), q2 = lerp(t, p2, p3);
    const Point next = lerp(t, lerp(t, q0, q1), lerp(t, q1, q2));
    line(prev, next);
    prev = next;
  }
  line(prev, p3);
}

}  // namespace kiv::effects::detail
