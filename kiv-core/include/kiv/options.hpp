// The option records of the pipeline, the batch and the presets, as plain values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

enum class ResizeFilter : uint8_t { nearest, bilinear, hamming, catmull_rom, mitchell, lanczos3 };

enum class Rotation : uint8_t { none, cw90, cw180, cw270, flip_h, flip_v };

enum class ResizeKind : uint8_t {
  width,
  height,
  longest_edge,
  shortest_edge,
  scale,
  exact,
  fit,
  fill
};

// One variant of the tagged ResizeMode; only the members of `kind` are meaningful:
// px for width/height/longest_edge/shortest_edge, factor for scale, width and height for
// exact/fit/fill.
struct ResizeMode {
  ResizeKind kind = ResizeKind::width;
  uint32_t px = 0;
  float factor = 0.0f;
  uint32_t width = 0;
  uint32_t height = 0;

  friend bool operator==(const ResizeMode&, const ResizeMode&) = default;
};

struct ResizeOptions {
  ResizeMode mode;
  ResizeFilter filter = ResizeFilter::lanczos3;
  bool no_upscale = true;

  friend bool operator==(const ResizeOptions&, const ResizeOptions&) = default;
};

enum class OutputFormat : uint8_t { jpeg, png, webp, bmp, gif, tiff, keeporiginal };

struct SaveOptions {
  std::optional<OutputFormat> format;
  std::optional<uint8_t> quality;
  std::optional<uint8_t> png_compression;
  std::optional<uint32_t> target_size_kb;  // KiB of 1024 bytes

  friend bool operator==(const SaveOptions&, const SaveOptions&) = default;
};

// What an absent `save` member means: quality 85 and nothing else. A present but empty `save`
// object holds no value at all.
inline SaveOptions default_save_options() {
  SaveOptions save;
  save.quality = 85;
  return save;
}

struct ColorAdjust {
  int32_t brightness = 0;
  int32_t contrast = 0;
  int32_t saturation = 0;
  uint32_t sharpen = 0;

  friend bool operator==(const ColorAdjust&, const ColorAdjust&) = default;
};

enum class WatermarkPosition : uint8_t {
  top_left,
  top_center,
  top_right,
  center_left,
  center,
  center_right,
  bottom_left,
  bottom_center,
  bottom_right,
};

struct TextWatermark {
  std::string text;
  float font_size_pct = 0.0f;
  WatermarkPosition position = WatermarkPosition::bottom_right;
  float opacity = 0.0f;
  uint32_t padding = 0;
  std::array<uint8_t, 3> color{255, 255, 255};  // red, green, blue
  bool shadow = true;
  bool tile = false;

  friend bool operator==(const TextWatermark&, const TextWatermark&) = default;
};

struct ImageWatermark {
  std::string path;
  float scale_pct = 0.0f;
  WatermarkPosition position = WatermarkPosition::bottom_right;
  float opacity = 0.0f;
  uint32_t padding = 0;

  friend bool operator==(const ImageWatermark&, const ImageWatermark&) = default;
};

struct Effects {
  ColorAdjust color;
  std::optional<uint32_t> round_radius;
  std::optional<TextWatermark> text_watermark;
  std::optional<ImageWatermark> image_watermark;

  friend bool operator==(const Effects&, const Effects&) = default;
};

struct PipelineOptions {
  ResizeOptions resize;
  Effects effects;
  SaveOptions save = default_save_options();
  bool auto_orient = true;
  Rotation rotate = Rotation::none;

  friend bool operator==(const PipelineOptions&, const PipelineOptions&) = default;
};

enum class NamingKind : uint8_t { keep_original, suffix, numbered };

struct NamingMode {
  NamingKind kind = NamingKind::suffix;
  std::string prefix;    // numbered only
  uint32_t start = 0;    // numbered only
  uint32_t padding = 0;  // numbered only

  friend bool operator==(const NamingMode&, const NamingMode&) = default;
};

enum class ConflictPolicy : uint8_t { overwrite, skip, append_number };

// One batch run. The five pipeline members stand at the top level of the JSON object.
struct BatchInput {
  std::vector<std::string> files;
  std::optional<std::string> output_dir;
  std::optional<std::string> suffix;
  NamingMode naming;
  ConflictPolicy conflict = ConflictPolicy::overwrite;
  PipelineOptions pipeline;

  friend bool operator==(const BatchInput&, const BatchInput&) = default;
};

// What a batch's outputs named by NamingKind::suffix get after the input's stem when the batch
// gives no `suffix`.
inline constexpr std::string_view kDefaultSuffix = "_resized";

struct Preset {
  std::string name;
  std::optional<std::string> description;
  ResizeOptions resize;
  Effects effects;
  SaveOptions save = default_save_options();

  friend bool operator==(const Preset&, const Preset&) = default;
};

// true when a watermark is present, round_radius is present (0 included), or any colour value
// is not 0; the pipeline and the preview run the effects stage only then.
inline bool has_effects(const Effects& e) {
  return e.text_watermark.has_value() || e.image_watermark.has_value() ||
         e.round_radius.has_value() || e.color.brightness != 0 || e.color.contrast != 0 ||
         e.color.saturation != 0 || e.color.sharpen != 0;
}

}  // namespace kiv
