// Median-cut colour quantiser with an exact path for images of few colours.
#include "encode/quantize.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace kiv::encode::detail {

namespace {

// Five bits per channel give 32 levels per side and 32768 histogram cells.
constexpr unsigned kBits = 5;
constexpr unsigned kSide = 1u << kBits;
constexpr unsigned kCells = kSide * kSide * kSide;

// Pixel count and per-channel sums of the colours falling in one cell, so the cell's mean is sum /
// count.
struct Cell {
  uint32_t count = 0;
  uint64_t sum[3] = {0, 0, 0};
};

// Packs the top 5 bits of red, green and blue, with red highest. Example: (255, 128, 0) gives
// 31<<10 | 16<<5 | 0 = 32256.
inline uint32_t cell_of(const uint8_t* p) {
  return (uint32_t{p[0]} >> (8 - kBits) << (2 * kBits)) | (uint32_t{p[1]} >> (8 - kBits) << kBits) |
         (uint32_t{p[2]} >> (8 - kBits));
}
// Channel c = 0 reads red from bits 10..14, 1 reads green and 2 reads blue, matching cell_of.
inline unsigned coord(uint32_t cell, int c) { return (cell >> (kBits * (2 - c))) & (kSide - 1); }

struct Box {
  size_t begin, end;  // range in the list of occupied cells
  uint64_t count = 0;
  double error = 0;  // the weighted squared spread of the colours in the box
  int axis = 0;      // the channel with the widest weighted spread
};

// Treats each cell as `count` pixels at its mean colour, so spread within a cell is ignored. Per
// channel it computes Σcount·mean² - (Σsum)²/n, sums the three into error and picks the widest as
// axis.
void measure(Box& box, const std::vector<uint32_t>& cells, const std::vector<Cell>& hist) {
  double n = 0, s[3] = {0, 0, 0}, s2[3] = {0, 0, 0};
  for (size_t i = box.begin; i < box.end; ++i) {
    const Cell& h = hist[cells[i]];
    n += h.count;
    for (int c = 0; c < 3; ++c) {
      const double mean = static_cast<double>(h.sum[c]) / h.count;
      s[c] += static_cast<double>(h.sum[c]);
      s2[c] += mean * mean * h.count;
    }
  }
  box.count = static_cast<uint64_t>(n);
  box.error = 0;
  double widest = -1;
  for (int c = 0; c < 3; ++c) {
    const double var = n > 0 ? s2[c] - s[c] * s[c] / n : 0;
    box.error += var;
    if (var > widest) {
      widest = var;
      box.axis = c;
    }
  }
  // Zero error keeps a single-cell box from ever being chosen for splitting.
  if (box.end - box.begin < 2) box.error = 0;  // one cell cannot be split
}

IndexedImage median_cut(const Image& image, const std::vector<uint8_t>& opaque, unsigned max_colors,
                        size_t n, unsigned ch) {
  const uint8_t* px = image.pixels.data();
  std::vector<Cell> hist(kCells);
  for (size_t i = 0; i < n; ++i) {
    // When `opaque` is non-empty, transparent pixels stay out of the histogram and so out of the
    // palette.
    if (!opaque.empty() && !opaque[i]) continue;
    const uint8_t* p = px + i * ch;
    Cell& cell = hist[cell_of(p)];
    ++cell.count;
    for (int c = 0; c < 3; ++c) cell.sum[c] += p[c];
  }
  std::vector<uint32_t> cells;
  // Occupied cells are listed in ascending index. Boxes later own disjoint ranges of this list.
  for (uint32_t i = 0; i < kCells; ++i) {
    if (hist[i].count) cells.push_back(i);
  }
  std::vector<Box> boxes;
  if (!cells.empty()) {
    boxes.push_back({0, cells.size()});
    measure(boxes[0], cells, hist);
  }
  // Repeatedly splits the box with the largest error until there are max_colors boxes.
  while (boxes.size() < max_colors) {
    auto it = std::max_element(boxes.begin(), boxes.end(),
                               [](const Box& a, const Box& b) { return a.error < b.error; });
    // The loop stops early once every box has error 0, such as single cells or one colour.
    if (it == boxes.end() || it->error <= 0) break;
    Box box = *it;
    const int axis = box.axis;
    // Sorting only the box's own range leaves the ranges of other boxes intact.
    std::sort(cells.begin() + static_cast<long>(box.begin),
              cells.begin() + static_cast<long>(box.end),
              [&](uint32_t a, uint32_t b) { return coord(a, axis) < coord(b, axis); });
    // Split at the weighted median, keeping at least one cell on each side.
    uint64_t acc = 0;
    size_t split = box.begin + 1;
    // Example: counts 5, 1, 1, 3 (total 10) stop at i = 0 with acc 5, since 10 >= 10, so the low
    // box is {cell 0}. The `i + 1 < end` bound keeps split at most end - 1.
    for (size_t i = box.begin; i + 1 < box.end; ++i) {
      acc += hist[cells[i]].count;
      split = i + 1;
      if (acc * 2 >= box.count) break;
    }
    Box low{box.begin, split}, high{split, box.end};
    measure(low, cells, hist);
    measure(high, cells, hist);
    *it = low;
    boxes.push_back(high);
  }

  IndexedImage out;
  std::vector<std::array<int, 3>> means;
  for (const Box& box : boxes) {
    uint64_t s[3] = {0, 0, 0};
    for (size_t i = box.begin; i < box.end; ++i) {
      for (int c = 0; c < 3; ++c) s[c] += hist[cells[i]].sum[c];
    }
    std::array<uint8_t, 3> color{};
    // Rounded mean of all pixels in the box. count is positive because every box holds occupied
    // cells.
    for (int c = 0; c < 3; ++c) color[c] = static_cast<uint8_t>((s[c] + box.count / 2) / box.count);
    out.palette.push_back(color);
    means.push_back({color[0], color[1], color[2]});
  }
  // With no opaque pixel there are no boxes, so a single black entry is used.
  if (out.palette.empty()) out.palette.push_back({0, 0, 0});

  // Each occupied cell maps to the palette entry nearest the mean of its colours.
  std::vector<uint8_t> lookup(kCells, 0);
  // Each cell's rounded mean takes the nearest palette entry by squared RGB distance, with ties
  // going to the lowest index.
  for (uint32_t cell : cells) {
    const Cell& h = hist[cell];
    int m[3];
    for (int c = 0; c < 3; ++c) m[c] = static_cast<int>((h.sum[c] + h.count / 2) / h.count);
    int best = 0;
    long best_d = -1;
    for (size_t k = 0; k < means.size(); ++k) {
      long d = 0;
      for (int c = 0; c < 3; ++c) d += long{m[c] - means[k][c]} * (m[c] - means[k][c]);
      if (best_d < 0 || d < best_d) {
        best_d = d;
        best = static_cast<int>(k);
      }
    }
    lookup[cell] = static_cast<uint8_t>(best);
  }
  out.indices.resize(n);
  // Transparent pixels also get an index here, possibly from an unoccupied cell's 0. quantize
  // overwrites them afterwards.
  for (size_t i = 0; i < n; ++i) out.indices[i] = lookup[cell_of(px + i * ch)];
  return out;
}

}  // namespace

// Reads 8-bit samples with RGB in the first three channels, so only 3 or 4 channels fit. An image
// of at most `colors` distinct opaque colours keeps them exactly; otherwise median cut builds the
// palette.
IndexedImage quantize(const Image& image, unsigned max_colors) {
  const unsigned ch = channel_count(image.layout);
  const size_t n = size_t{image.width} * image.height;
  const uint8_t* px = image.pixels.data();

  std::vector<uint8_t> opaque;
  bool any_transparent = false;
  if (ch == 4) {
    opaque.resize(n);
    for (size_t i = 0; i < n; ++i) {
      // Example: alpha 127 is transparent and alpha 128 is opaque.
      opaque[i] = px[i * 4 + 3] >= kGifAlphaThreshold;
      any_transparent |= !opaque[i];
    }
    // With no transparent pixel the mask is dropped, and an empty mask means all pixels are opaque
    // everywhere below.
    if (!any_transparent) opaque.clear();
  }
  // One palette slot is held back for the transparent index, so at most 255 colours remain.
  const unsigned colors = any_transparent ? std::min(max_colors, 255u) : std::min(max_colors, 256u);

  // Few colours: keep them exactly.
  IndexedImage out;
  bool exact = true;
  {
    std::unordered_map<uint32_t, uint8_t> seen;
    seen.reserve(colors * 2);
    out.indices.resize(n);
    // Runs of one colour reuse the previous index without a hash lookup. 0xFFFFFFFF is outside the
    // 24-bit key range, so the first pixel always looks up.
    uint32_t last_key = 0xFFFFFFFFu;
    uint8_t last_index = 0;
    for (size_t i = 0; i < n && exact; ++i) {
      if (!opaque.empty() && !opaque[i]) continue;
      const uint8_t* p = px + i * ch;
      const uint32_t key = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
      if (key != last_key) {
        // The argument is evaluated before insertion, so a new colour's index equals the number of
        // earlier colours, which is its position in the palette.
        auto [it, inserted] = seen.try_emplace(key, static_cast<uint8_t>(seen.size()));
        if (inserted) {
          if (seen.size() > colors) {
            // The partial palette and indices are discarded, and median cut then replaces `out`
            // entirely.
            exact = false;
            break;
          }
          out.palette.push_back({p[0], p[1], p[2]});
        }
        last_key = key;
        last_index = it->second;
      }
      // Skipped transparent pixels keep index 0 until the transparent pass sets them.
      out.indices[i] = last_index;
    }
  }
  if (!exact) out = median_cut(image, opaque, colors, n, ch);
  // A fully transparent image leaves no colours, so one black entry is added before the
  // transparent one.
  if (out.palette.empty()) out.palette.push_back({0, 0, 0});

  if (any_transparent) {
    // The transparent entry comes after all colours, at most index 255, since colours were capped
    // at 255.
    const uint8_t t = static_cast<uint8_t>(out.palette.size());
    out.palette.push_back({0, 0, 0});
    out.transparent = t;
    for (size_t i = 0; i < n; ++i) {
      if (!opaque[i]) out.indices[i] = t;
    }
  }
  return out;
}

}  // namespace kiv::encode::detail
