// The memory footprint of one pipeline run, stage by stage, against the per-image budget.
//
// Each stage's peak is what is alive while it runs: the image it reads, the image it writes,
// the conversions it makes on the way and its working memory. The encoders' working memory is
// estimated per output pixel from measurements of the libraries on noise (the costliest
// content), rounded up.
#include <algorithm>
#include <string>

#include "kiv/decode.hpp"
#include "kiv/effects.hpp"
#include "kiv/encode.hpp"
#include "kiv/formats.hpp"
#include "kiv/pipeline.hpp"
#include "kiv/resize.hpp"

namespace kiv {

namespace {

// Small buffers every stage has besides its images: row buffers, weight tables, tables of
// the codecs.
constexpr uint64_t kStageSlackBytes = 16ull << 20;

uint64_t bytes_of(uint32_t width, uint32_t height, PixelLayout layout) {
  return image_byte_size(width, height, layout).value_or(UINT64_MAX);
}

uint64_t add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }
uint64_t mul(uint64_t a, uint64_t b) { return b != 0 && a > UINT64_MAX / b ? UINT64_MAX : a * b; }

PixelLayout eight_bit_of(PixelLayout layout) {
  switch (channel_count(layout)) {
    case 1:
      return PixelLayout::l8;
    case 2:
      return PixelLayout::la8;
    case 3:
      return PixelLayout::rgb8;
    default:
      return PixelLayout::rgba8;
  }
}

// Each row's encoder, in the order of the format table: its stage texts and its working memory
// besides the image it is handed (its layout conversion, its own buffers and the output bytes, up
// to twice the file while the buffer grows). The figures per output pixel were measured on 8-bit
// RGB and RGBA noise at quality 100, the costliest content, and rounded up.
struct EncoderCost {
  const char* stage = nullptr;
  uint64_t bytes_per_pixel = 0;
};
struct EncoderMemory {
  OutputFormat format;
  EncoderCost plain;
  // 16-bit and float images are first brought to 8 bits, which the per-pixel figures (measured
  // on 8-bit input) do not hold.
  bool narrows = true;
  // For an encoder that writes the image's own samples: its working memory in quarters of the
  // image's bytes.
  uint64_t image_quarters = 0;
  // Towards a target size, for a format its row encodes so; the rows that refuse it leave this
  // out (such a run fails before encoding, with its own text).
  EncoderCost towards_size{};
};
constexpr EncoderMemory kEncoderMemory[] = {
    // An RGB copy, the file above 4 bytes a pixel; towards a size the best file so far beside
    // the next one.
    {.format = OutputFormat::jpeg,
     .plain = {"encoding as JPEG", 9},
     .towards_size = {"encoding as JPEG towards a size", 12}},
    // Filtered rows, the growing output; towards a size the optimiser's decoded copy and trials.
    {.format = OutputFormat::png,
     .plain = {"encoding as PNG", 9},
     .towards_size = {"encoding as PNG towards a size", 36}},
    // ARGB copies, hash chain, backward references.
    {.format = OutputFormat::webp,
     .plain = {"encoding as WebP", 36},
     .towards_size = {"encoding as WebP", 36}},
    // The output, at most 4 bytes a pixel.
    {.format = OutputFormat::bmp, .plain = {"encoding as BMP", 5}},
    // Palette indices, quantiser, output.
    {.format = OutputFormat::gif, .plain = {"encoding as GIF", 5}},
    // The compressed strips and the output, which grows: up to three quarters above the image's
    // bytes (1.52 times them on noise).
    {.format = OutputFormat::tiff,
     .plain = {"encoding as TIFF", 0},
     .narrows = false,
     .image_quarters = 7},
};
static_assert(base::detail::one_entry_per_row(kEncoderMemory),
              "one encoder estimate per format, in row order");
static_assert(
    [] {
      for (size_t i = 0; i < kFormatTable.size(); ++i) {
        const bool refused = kFormatTable[i].target_size == TargetSizeWay::refused;
        if ((kEncoderMemory[i].towards_size.stage == nullptr) != refused) return false;
      }
      return true;
    }(),
    "a figure towards a size for each format its row encodes so, and for no other");

// The encoder's peak on top of the image it is handed.
uint64_t encoder_bytes(uint32_t width, uint32_t height, PixelLayout layout,
                       const EncoderMemory& encoder, const EncoderCost& cost) {
  const uint64_t pixels = uint64_t{width} * height;
  const uint64_t narrowed = !encoder.narrows || bytes_per_sample(layout) == 1
                                ? 0
                                : bytes_of(width, height, eight_bit_of(layout));
  return add(narrowed, add(mul(pixels, cost.bytes_per_pixel),
                           mul(bytes_of(width, height, layout), encoder.image_quarters) / 4));
}

// The scaled watermark's size, as the effect computes it.
std::pair<uint64_t, uint64_t> scaled_watermark(uint32_t width, uint32_t height, float scale_pct,
                                               uint32_t mark_w, uint32_t mark_h) {
  const double pct = std::clamp(static_cast<double>(scale_pct), 1.0, 100.0);
  const double th = std::max(1.0, std::min(width, height) * pct / 100.0);
  const double tw = std::max(1.0, static_cast<double>(mark_w) / std::max(1u, mark_h) * th);
  auto clip = [](double v) {
    return v >= 4294967295.0 ? uint64_t{UINT32_MAX} : static_cast<uint64_t>(v);
  };
  return {clip(tw), clip(th)};
}

// The largest stage, or once a stage is above the budget, the first such stage: the run stops
// before it, so the stages after it never happen.
class Footprint {
 public:
  explicit Footprint(uint64_t budget) : budget_(budget) {}
  void stage(const char* name, uint32_t width, uint32_t height, uint64_t bytes) {
    bytes = add(bytes, kStageSlackBytes);
    if (peak_.bytes > budget_) return;
    if (bytes > peak_.bytes) peak_ = {bytes, name, width, height};
  }
  const RunFootprint& peak() const { return peak_; }

 private:
  uint64_t budget_;
  RunFootprint peak_;
};

}  // namespace

RunFootprint estimate_run_footprint(uint32_t width, uint32_t height, PixelLayout layout,
                                    const PipelineOptions& options, const std::string& output,
                                    uint64_t budget, uint64_t codec_bytes) {
  return estimate_run_footprint(width, height, layout, options,
                                resolve_output_format(options.save, output), budget, codec_bytes);
}

RunFootprint estimate_run_footprint(uint32_t width, uint32_t height, PixelLayout layout,
                                    const PipelineOptions& options,
                                    const PResult<OutputFormat>& format, uint64_t budget,
                                    uint64_t codec_bytes) {
  Footprint f(budget);
  uint64_t current = bytes_of(width, height, layout);
  f.stage("decoding", width, height, add(current, codec_bytes));

  if (options.rotate == Rotation::cw90 || options.rotate == Rotation::cw270) {
    f.stage("rotating", width, height, mul(current, 2));
    std::swap(width, height);
  }

  auto target = target_dimensions(width, height, options.resize);
  if (!target) return f.peak();
  const auto [tw, th] = *target;
  if (tw == width && th == height) {
    f.stage("resizing", tw, th, mul(current, 2));
  } else {
    // The source is read as it is stored (other layouts are widened a few rows at a time).
    const PixelLayout color = has_alpha(layout) ? PixelLayout::rgba8 : PixelLayout::rgb8;
    const uint64_t resized = bytes_of(tw, th, color);
    // A target above the resampler's own cap is refused there, with its own text.
    if (resized > kResizeBufferCapBytes) return f.peak();
    f.stage("resizing", tw, th, add(current, resized));
    layout = color;
    current = resized;
  }
  width = tw;
  height = th;

  if (has_effects(options.effects)) {
    const Effects& e = options.effects;
    const uint64_t rgba = bytes_of(width, height, PixelLayout::rgba8);
    const bool sharpen = e.color.sharpen != 0;
    uint64_t held = layout == PixelLayout::rgba8 ? rgba : add(current, rgba);
    if (sharpen) held = add(held, rgba);
    f.stage("applying the effects", width, height, held);
    if (e.image_watermark) {
      // The watermark is decoded and brought to RGBA8, then scaled beside the image.
      if (auto size = read_image_size(e.image_watermark->path)) {
        const uint64_t mark = bytes_of(size->first, size->second, PixelLayout::rgba8);
        const auto [sw, sh] = scaled_watermark(width, height, e.image_watermark->scale_pct,
                                               size->first, size->second);
        const uint64_t scaled = mul(mul(sw, sh), 4);
        if (scaled > kEffectsBufferCapBytes) return f.peak();  // refused by the effect itself
        f.stage("applying the effects", width, height, add(add(rgba, mul(mark, 2)), scaled));
      }
    }
    layout = PixelLayout::rgba8;
    current = rgba;
  }

  const FormatRow* row = format ? format_row(*format) : nullptr;
  if (row == nullptr) return f.peak();
  const bool target_size = options.save.target_size_kb.has_value();
  if (target_size && row->target_size == TargetSizeWay::refused) return f.peak();
  const EncoderMemory& encoder = kEncoderMemory[static_cast<size_t>(*format)];
  const EncoderCost& cost = target_size ? encoder.towards_size : encoder.plain;
  f.stage(cost.stage, width, height,
          add(current, encoder_bytes(width, height, layout, encoder, cost)));
  return f.peak();
}

std::optional<RunFootprint> estimate_file_footprint(const std::string& input,
                                                    const std::string& output,
                                                    const PipelineOptions& options,
                                                    uint64_t budget) {
  auto header = read_image_header(input);
  if (!header) return std::nullopt;
  return estimate_header_footprint(*header, options, resolve_output_format(options.save, output),
                                   budget);
}

RunFootprint estimate_header_footprint(const ImageHeader& header, const PipelineOptions& options,
                                       const PResult<OutputFormat>& format, uint64_t budget) {
  RunFootprint upright = estimate_run_footprint(header.width, header.height, PixelLayout::rgba8,
                                                options, format, budget, header.codec_bytes);
  // The image is decoded as its header says unless it is turned upright; the EXIF orientation
  // is not known yet, so then a quarter turn may swap the sides.
  if (!options.auto_orient) return upright;
  RunFootprint turned = estimate_run_footprint(header.height, header.width, PixelLayout::rgba8,
                                               options, format, budget, header.codec_bytes);
  return turned.bytes > upright.bytes ? turned : upright;
}

PipelineError memory_budget_error(const RunFootprint& footprint, uint64_t budget) {
  const uint64_t mib = (footprint.bytes + (1u << 20) - 1) >> 20;
  return PipelineError::other(
      std::string(footprint.stage) + " (" + std::to_string(footprint.width) + " x " +
      std::to_string(footprint.height) + ") would need about " + std::to_string(mib) +
      " MiB of memory, more than the " + std::to_string(budget >> 20) + " MiB one image may use");
}

}  // namespace kiv
