// The lossless PNG optimiser: decode, find the colour modes that hold the image exactly, try
// them with several row-filter strategies, compress the best again at a high deflate level,
// and check the result by decoding it before handing it back. Each stage of the search is a
// function of its own below.
#include "compression/png_optimizer.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "base/byte_order.hpp"
#include "base/parallel_rows.hpp"
#include "kiv/compression.hpp"

namespace kiv::compression::detail {

namespace {

using base::detail::be16;

PipelineError out_of_memory_error() {
  return PipelineError::codec("PNG optimisation ran out of memory");
}

// The lowest grey bit depth that stores v exactly: a grey of depth d is shown as a multiple of
// 255 / (2^d - 1).
unsigned depth_needed(unsigned v) {
  if (v % 255 == 0) return 1;
  if (v % 85 == 0) return 2;
  if (v % 17 == 0) return 4;
  return 8;
}

// Distinct RGBA colours, counting up to 256 of them.
class ColorCounter {
 public:
  ColorCounter() { used_.fill(false); }
  // False once a 257th colour turned up.
  bool add(uint32_t color) {
    size_t slot = (color * 2654435761u) >> 22;
    while (used_[slot]) {
      if (keys_[slot] == color) {
        ++counts_[slot];
        return true;
      }
      slot = (slot + 1) & (kSlots - 1);
    }
    if (distinct_ == 256) return false;
    used_[slot] = true;
    keys_[slot] = color;
    counts_[slot] = 1;
    ++distinct_;
    return true;
  }
  std::vector<std::pair<std::array<uint8_t, 4>, uint64_t>> colors() const {
    std::vector<std::pair<std::array<uint8_t, 4>, uint64_t>> out;
    for (size_t i = 0; i < kSlots; ++i) {
      if (!used_[i]) continue;
      std::array<uint8_t, 4> rgba;
      std::memcpy(rgba.data(), &keys_[i], 4);
      out.emplace_back(rgba, counts_[i]);
    }
    return out;
  }

 private:
  static constexpr size_t kSlots = 1024;
  std::array<uint32_t, kSlots> keys_{};
  std::array<uint64_t, kSlots> counts_{};
  std::array<bool, kSlots> used_;
  unsigned distinct_ = 0;
};

constexpr size_t kNoSize = std::numeric_limits<size_t>::max();

// Large images are ranked on evenly spaced bands of rows: every candidate on the quick sample
// at the trial level, the leaders on the close sample at the final level. Only the winners are
// compressed whole.
constexpr uint64_t kQuickSampleBytes = 3u << 19;
constexpr uint64_t kCloseSampleBytes = 1u << 20;
constexpr uint64_t kBandBytes = 128u << 10;

struct Sample {
  std::vector<std::pair<uint32_t, uint32_t>> bands;  // [first, last) rows
  bool whole = true;
};

// Bands of rows adding up to about budget bytes of filtered rows (row_bytes each).
Sample sample_rows(uint32_t height, size_t row_bytes, uint64_t budget) {
  Sample sample;
  const uint64_t full = uint64_t{row_bytes} * height;
  if (full <= budget) {
    sample.bands.emplace_back(0, height);
    return sample;
  }
  sample.whole = false;
  const auto band_rows =
      static_cast<uint32_t>(std::clamp<uint64_t>(kBandBytes / row_bytes, 1, height));
  const uint64_t count =
      std::clamp<uint64_t>(budget / (uint64_t{band_rows} * row_bytes), 1, height / band_rows);
  const uint64_t spacing = height / count;
  for (uint64_t i = 0; i < count; ++i) {
    const auto first = static_cast<uint32_t>(i * spacing);
    sample.bands.emplace_back(first, std::min(height, first + band_rows));
  }
  return sample;
}

struct Candidate {
  size_t mode = 0;
  FilterStrategy strategy = FilterStrategy::none;
  Deflater deflater = Deflater::libdeflate;
  size_t trial_size = kNoSize;
  Bytes stream;  // kept when the size was measured on the whole image
};

bool by_size(const Candidate& a, const Candidate& b) { return a.trial_size < b.trial_size; }

template <class F>
void for_each_index(size_t n, bool parallel, F&& f) {
  base::detail::parallel_rows(n, parallel, 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) f(i);
  });
}

// What one pixel tells about opacity, greyness and the transparent key colour; `full` is the
// sample value of an opaque alpha at the image's depth.
void note_pixel(PixelFacts& facts, uint16_t r, uint16_t g, uint16_t b, uint16_t a, uint16_t full) {
  if (a != full) facts.opaque = false;
  if (r != g || g != b) facts.grey = false;
  if (a == 0) {
    if (!facts.has_transparent) {
      facts.has_transparent = true;
      facts.key = {r, g, b};
    } else if (facts.key != std::array<uint16_t, 3>{r, g, b}) {
      facts.single_key = false;
    }
  } else if (a != full) {
    facts.binary_alpha = false;
  }
}

}  // namespace

std::optional<RgbaPixels> reduce_depth_if_lossless(const RgbaPixels& pixels) {
  if (pixels.depth != 16) return std::nullopt;
  const size_t n = pixels.samples.size() / 2;
  const uint8_t* s = pixels.samples.data();
  for (size_t i = 0; i < n; ++i) {
    if (s[2 * i] != s[2 * i + 1]) return std::nullopt;
  }
  RgbaPixels out;
  out.width = pixels.width;
  out.height = pixels.height;
  out.depth = 8;
  out.samples.resize(n);
  for (size_t i = 0; i < n; ++i) out.samples[i] = s[2 * i];
  return out;
}

PixelFacts analyse_pixels(const RgbaPixels& pixels) {
  PixelFacts facts;
  const size_t count = size_t{pixels.width} * pixels.height;
  const uint8_t* s = pixels.samples.data();
  if (pixels.depth == 16) {
    facts.grey_depth = 16;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = s + i * 8;
      note_pixel(facts, be16(p), be16(p + 2), be16(p + 4), be16(p + 6), 0xffff);
    }
  } else {
    ColorCounter counter;
    facts.few_colors = true;
    unsigned grey_depth = 1;
    uint32_t last = 0;
    bool have_last = false;
    for (size_t i = 0; i < count; ++i) {
      const uint8_t* p = s + i * 4;
      uint32_t color;
      std::memcpy(&color, p, 4);
      if (have_last && color == last) {
        if (facts.few_colors) counter.add(color);
        continue;
      }
      last = color;
      have_last = true;
      note_pixel(facts, p[0], p[1], p[2], p[3], 255);
      if (facts.grey && grey_depth < 8) grey_depth = std::max(grey_depth, depth_needed(p[0]));
      if (facts.few_colors && !counter.add(color)) facts.few_colors = false;
    }
    facts.grey_depth = grey_depth;
    if (facts.few_colors) facts.colors = counter.colors();
  }

  // The key must not also be the colour of an opaque pixel.
  if (facts.has_transparent && facts.binary_alpha && facts.single_key) {
    const size_t bpp = pixels.bytes_per_pixel();
    for (size_t i = 0; i < count && facts.single_key; ++i) {
      const uint8_t* p = s + i * bpp;
      const bool transparent = pixels.depth == 16 ? be16(p + 6) == 0 : p[3] == 0;
      if (transparent) continue;
      const std::array<uint16_t, 3> rgb =
          pixels.depth == 16 ? std::array<uint16_t, 3>{be16(p), be16(p + 2), be16(p + 4)}
                             : std::array<uint16_t, 3>{p[0], p[1], p[2]};
      if (rgb == facts.key) facts.single_key = false;
    }
  }
  return facts;
}

std::vector<ColorMode> lossless_modes(const RgbaPixels& pixels, const PixelFacts& facts,
                                      ColorClass color_class) {
  const auto depth = static_cast<uint8_t>(pixels.depth);
  const bool key_mode =
      !facts.opaque && facts.has_transparent && facts.binary_alpha && facts.single_key;
  const bool needs_alpha = !facts.opaque && !key_mode;
  std::vector<ColorMode> modes;

  const bool grey_allowed = facts.grey && color_class != ColorClass::color_only;
  if (grey_allowed) {
    ColorMode mode;
    if (needs_alpha) {
      mode.color_type = 4;
      mode.bit_depth = depth;
    } else {
      mode.color_type = 0;
      mode.bit_depth = static_cast<uint8_t>(depth == 16 ? 16 : facts.grey_depth);
      if (key_mode) {
        uint16_t grey = facts.key[0];
        if (mode.bit_depth < 8)
          grey = static_cast<uint16_t>(grey / (255u / ((1u << mode.bit_depth) - 1)));
        mode.transparent_key = std::array<uint16_t, 3>{grey, 0, 0};
      }
    }
    modes.push_back(mode);
  }

  if (depth == 8 && facts.few_colors && color_class != ColorClass::grey_only) {
    // Translucent entries come first either way (the tRNS chunk ends at the last of them).
    // Two orders of the rest: by frequency, so common colours get small indices, and by
    // alpha and brightness, so smooth areas get neighbouring indices the filters can use.
    using Entry = std::pair<std::array<uint8_t, 4>, uint64_t>;
    auto luma = [](const std::array<uint8_t, 4>& c) {
      return 299 * c[0] + 587 * c[1] + 114 * c[2];
    };
    auto by_frequency = [](const Entry& a, const Entry& b) {
      const bool ta = a.first[3] != 255, tb = b.first[3] != 255;
      if (ta != tb) return ta;
      if (a.second != b.second) return a.second > b.second;
      return a.first < b.first;
    };
    auto by_value = [&](const Entry& a, const Entry& b) {
      const bool ta = a.first[3] != 255, tb = b.first[3] != 255;
      if (ta != tb) return ta;
      if (a.first[3] != b.first[3]) return a.first[3] < b.first[3];
      if (luma(a.first) != luma(b.first)) return luma(a.first) < luma(b.first);
      return a.first < b.first;
    };
    for (int order = 0; order < 2; ++order) {
      auto colors = facts.colors;
      if (order == 0) {
        std::sort(colors.begin(), colors.end(), by_frequency);
      } else {
        std::sort(colors.begin(), colors.end(), by_value);
      }
      ColorMode mode;
      mode.color_type = 3;
      for (const auto& [rgba, n] : colors) mode.palette.push_back(rgba);
      const size_t size = mode.palette.size();
      mode.bit_depth = size <= 2 ? 1 : size <= 4 ? 2 : size <= 16 ? 4 : 8;
      modes.push_back(std::move(mode));
    }
  }

  if (!grey_allowed && color_class != ColorClass::grey_only) {
    ColorMode mode;
    mode.bit_depth = depth;
    if (needs_alpha) {
      mode.color_type = 6;
    } else {
      mode.color_type = 2;
      if (key_mode) mode.transparent_key = facts.key;
    }
    modes.push_back(mode);
  }
  return modes;
}

bool same_pixels(const RgbaPixels& original, const RgbaPixels& decoded) {
  if (original.width != decoded.width || original.height != decoded.height) return false;
  if (original.depth == decoded.depth) return original.samples == decoded.samples;
  if (original.depth != 16 || decoded.depth != 8) return false;
  const size_t n = decoded.samples.size();
  if (original.samples.size() != 2 * n) return false;
  for (size_t i = 0; i < n; ++i) {
    if (original.samples[2 * i] != decoded.samples[i] ||
        original.samples[2 * i + 1] != decoded.samples[i]) {
      return false;
    }
  }
  return true;
}

namespace {

// One image's colour modes with its rows packed in each, and the row samples the search
// measures candidates on.
class Search {
 public:
  Search(const RgbaPixels& working, const std::vector<ColorMode>& modes, bool parallel)
      : working_(working), modes_(modes), packed_store_(modes.size()), packed_(modes.size()) {
    // Rows in each mode; RGBA at the pixels' own depth is the decoded buffer itself.
    for_each_index(modes.size(), parallel, [&](size_t i) {
      if (modes[i].color_type == 6 && modes[i].bit_depth == working.depth) {
        packed_[i] = working.samples;
      } else {
        packed_store_[i] = pack_rows(working, modes[i]);
        packed_[i] = packed_store_[i];
      }
    });
    for (const ColorMode& mode : modes)
      widest_ = std::max(widest_, mode.row_bytes(working.width) + 1);
    quick_ = sample_rows(working.height, widest_, kQuickSampleBytes);
    close_ = sample_rows(working.height, widest_, kCloseSampleBytes);
    whole_ = sample_rows(working.height, widest_, UINT64_MAX);
  }
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  const std::vector<ColorMode>& modes() const { return modes_; }
  const Sample& quick() const { return quick_; }
  const Sample& close() const { return close_; }
  const Sample& whole() const { return whole_; }
  uint64_t whole_bytes() const { return uint64_t{widest_} * working_.height; }

  // The candidate's filtered rows of the sample's bands.
  Bytes filtered(const Candidate& c, const Sample& sample) const {
    const ColorMode& mode = modes_[c.mode];
    Bytes rows;
    for (const auto& [first, last] : sample.bands) {
      filter_row_range(packed_[c.mode], first, last, mode.row_bytes(working_.width),
                       mode.filter_bytes_per_pixel(), c.strategy, rows);
    }
    return rows;
  }
  // Measures c on the sample; keeps the stream when the sample is the whole image.
  void measure(Candidate& c, const Sample& sample, int level) const {
    auto z = zlib_compress(filtered(c, sample), level, c.deflater);
    c.trial_size = z ? z->size() : kNoSize;
    if (z && sample.whole) c.stream = std::move(*z);
  }

 private:
  const RgbaPixels& working_;
  const std::vector<ColorMode>& modes_;
  std::vector<Bytes> packed_store_;
  std::vector<std::span<const uint8_t>> packed_;
  size_t widest_ = 0;
  Sample quick_, close_, whole_;
};

// Stage 1: every colour mode x filter strategy, filtered once and compressed by each deflater,
// on the quick sample at the trial level; smallest first.
std::vector<Candidate> rank_candidates(const Search& search, const OptimizerSettings& settings) {
  constexpr Deflater kDeflaters[] = {Deflater::libdeflate, Deflater::huffman_only};
  std::vector<Candidate> candidates;
  for (size_t m = 0; m < search.modes().size(); ++m) {
    for (FilterStrategy strategy : kTrialStrategies) {
      for (Deflater d : kDeflaters) candidates.push_back({m, strategy, d, kNoSize, {}});
    }
  }
  const size_t per_filter = std::size(kDeflaters);
  const Sample& quick = search.quick();
  for_each_index(candidates.size() / per_filter, settings.parallel, [&](size_t i) {
    const Bytes rows = search.filtered(candidates[i * per_filter], quick);
    for (size_t k = 0; k < per_filter; ++k) {
      Candidate& c = candidates[i * per_filter + k];
      auto z = zlib_compress(rows, settings.trial_level, c.deflater);
      c.trial_size = z ? z->size() : kNoSize;
      // The zlib strategies have no level: on the whole image their streams are final.
      if (z && quick.whole && c.deflater != Deflater::libdeflate) c.stream = std::move(*z);
    }
  });
  std::stable_sort(candidates.begin(), candidates.end(), by_size);
  return candidates;
}

// Whether stage 2 is worth it: only when the close sample is a small part of the image;
// otherwise the stage-1 leader goes straight on.
bool wants_second_stage(const Search& search) {
  return !search.close().whole && uint64_t{kCloseSampleBytes} * 4 <= search.whole_bytes();
}

// Stage 2: the leading libdeflate candidates at the final level on the close sample (the fast
// level ranks filters differently from the final one); smallest first.
std::vector<Candidate> close_leaders(const Search& search, const std::vector<Candidate>& candidates,
                                     bool second_stage, const OptimizerSettings& settings) {
  const size_t leader_count = second_stage ? std::max(1u, settings.finalists) : 1;
  std::vector<Candidate> leaders;
  for (const Candidate& c : candidates) {
    if (leaders.size() >= leader_count) break;
    if (c.deflater == Deflater::libdeflate && c.trial_size != kNoSize) leaders.push_back(c);
  }
  if (second_stage) {
    for_each_index(leaders.size(), settings.parallel, [&](size_t i) {
      search.measure(leaders[i], search.close(), settings.final_level);
    });
    std::stable_sort(leaders.begin(), leaders.end(), by_size);
  }
  return leaders;
}

// Stage 3: the whole image for the leader, a runner-up within 0.5 %, and the best
// zlib-strategy candidate when it came near (within 2 % of the leader's final-level size on
// the close sample, or 10 % of the best fast-level size in stage 1).
std::vector<Candidate> compress_finalists(const Search& search, std::vector<Candidate>& candidates,
                                          std::vector<Candidate>& leaders, bool second_stage,
                                          const OptimizerSettings& settings) {
  std::vector<Candidate> finalists;
  for (size_t i = 0; i < leaders.size() && i < 2; ++i) {
    if (leaders[i].trial_size == kNoSize) break;
    if (i > 0 && leaders[i].trial_size > leaders[0].trial_size + leaders[0].trial_size / 200) break;
    finalists.push_back(std::move(leaders[i]));
  }
  for (Candidate& c : candidates) {
    if (c.deflater == Deflater::libdeflate || c.trial_size == kNoSize) continue;
    if (finalists.empty()) {
      finalists.push_back(std::move(c));
    } else if (second_stage) {
      search.measure(c, search.close(), 0);
      const size_t reference = finalists.front().trial_size;
      if (c.trial_size <= reference + reference / 50) finalists.push_back(std::move(c));
    } else {
      size_t reference = kNoSize;
      for (const Candidate& l : candidates) {
        if (l.deflater == Deflater::libdeflate && l.trial_size != kNoSize) {
          reference = l.trial_size;
          break;
        }
      }
      if (reference == kNoSize || c.trial_size <= reference + reference / 10) {
        finalists.push_back(std::move(c));
      }
    }
    break;
  }
  for_each_index(finalists.size(), settings.parallel, [&](size_t i) {
    if (finalists[i].stream.empty())
      search.measure(finalists[i], search.whole(), settings.final_level);
  });
  return finalists;
}

PResult<std::vector<uint8_t>> run_optimizer(std::span<const uint8_t> png,
                                            const OptimizerSettings& settings,
                                            OptimizerReport* report) {
  auto layout = scan_png_chunks(png);
  if (!layout) return std::move(layout).error();
  const auto start = std::chrono::steady_clock::now();
  auto lap = [&, last = start](double OptimizerReport::*field) mutable {
    const auto now = std::chrono::steady_clock::now();
    if (report != nullptr)
      report->*field = std::chrono::duration<double, std::milli>(now - last).count();
    last = now;
  };
  auto original = decode_png_rgba(png);
  if (!original) return std::move(original).error();

  const std::optional<RgbaPixels> reduced = reduce_depth_if_lossless(*original);
  const RgbaPixels& working = reduced ? *reduced : *original;
  const PixelFacts facts = analyse_pixels(working);
  ColorClass color_class = ColorClass::any;
  if (layout->has_icc_profile) {
    color_class = (layout->color_type == 0 || layout->color_type == 4) ? ColorClass::grey_only
                                                                       : ColorClass::color_only;
  }
  const std::vector<ColorMode> modes = lossless_modes(working, facts, color_class);
  if (modes.empty()) return PipelineError::codec("PNG optimisation found no colour mode");
  const Search search(working, modes, settings.parallel);

  lap(&OptimizerReport::analyse_ms);
  std::vector<Candidate> candidates = rank_candidates(search, settings);
  if (candidates.front().trial_size == kNoSize) {
    return out_of_memory_error();
  }
  if (report != nullptr) {
    for (const Candidate& c : candidates) {
      report->trials.push_back({c.mode, c.strategy, c.deflater, c.trial_size});
    }
    report->candidates = static_cast<unsigned>(candidates.size());
  }

  lap(&OptimizerReport::stage1_ms);
  const bool second_stage = wants_second_stage(search);
  std::vector<Candidate> leaders = close_leaders(search, candidates, second_stage, settings);

  lap(&OptimizerReport::stage2_ms);
  const std::vector<Candidate> finalists =
      compress_finalists(search, candidates, leaders, second_stage, settings);

  lap(&OptimizerReport::stage3_ms);
  std::vector<uint8_t> best_file;
  const Candidate* best = nullptr;
  for (const Candidate& c : finalists) {
    if (c.stream.empty()) continue;
    std::vector<uint8_t> file =
        assemble_png(working.width, working.height, modes[c.mode], layout->kept, c.stream);
    if (best == nullptr || file.size() < best_file.size()) {
      best_file = std::move(file);
      best = &c;
    }
  }
  if (best == nullptr) return out_of_memory_error();

  if (best_file.size() >= png.size()) {
    if (report != nullptr) report->kept_input = true;
    return std::vector<uint8_t>(png.begin(), png.end());
  }

  // The result is decoded again and must show exactly the pixels of the input.
  auto check = decode_png_rgba(best_file);
  if (!check || !same_pixels(*original, *check)) {
    return PipelineError::codec("PNG optimisation changed the pixels");
  }
  lap(&OptimizerReport::verify_ms);
  if (report != nullptr) {
    report->mode = modes[best->mode];
    report->strategy = best->strategy;
    report->deflater = best->deflater;
  }
  return best_file;
}

}  // namespace

PResult<std::vector<uint8_t>> optimize_png_with(std::span<const uint8_t> png,
                                                const OptimizerSettings& settings,
                                                OptimizerReport* report) {
  try {
    return run_optimizer(png, settings, report);
  } catch (const std::bad_alloc&) {
    return out_of_memory_error();
  }
}

}  // namespace kiv::compression::detail

namespace kiv {

PResult<std::vector<uint8_t>> optimize_png(const std::vector<uint8_t>& png) {
  return compression::detail::optimize_png_with(png, compression::detail::OptimizerSettings{});
}

}  // namespace kiv
