// One image and one PipelineOptions record from the fuzzer through process_one. The first
// kOptionBytes bytes choose the options (formats, resize, rotation, every effect, save settings),
// the rest is the input file. Input and output live in a folder on a memory-backed file system
// (/dev/shm), so no disk is touched. Runs are kept quick: target sides are small, and a file
// whose header declares a large image, or whose target (an aspect ratio can make one side huge)
// is large, is not run; a slow run there costs what the user asked for, and the decoders' own
// targets cover hostile headers. Build the library with -fsanitize=fuzzer-no-link (and the
// sanitizers).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "kiv/decode.hpp"
#include "kiv/pipeline.hpp"
#include "kiv/resize.hpp"

namespace {

constexpr size_t kOptionBytes = 24;
constexpr uint32_t kMaxSide = 384;
constexpr uint64_t kMaxPixels = 4u << 20;  // source as the header declares it, and target
// One image's memory budget here, whatever the machine: the run script's memory limit allows it.
constexpr uint64_t kMemoryBudget = 2ull << 30;

class Bytes {
 public:
  explicit Bytes(const uint8_t* data) : data_(data) {}
  uint8_t u8() { return data_[at_++]; }
  uint32_t u16() { return uint32_t{u8()} | uint32_t{u8()} << 8; }
  bool flag() { return (u8() & 1) != 0; }

 private:
  const uint8_t* data_;
  size_t at_ = 0;
};

const char* const kInputExt[] = {"jpg", "png", "webp", "gif", "bmp", "tif"};
const char* const kOutputExt[] = {"jpg", "png", "webp", "bmp", "gif", "tif", "jpe"};

// The run's own folder, removed when the process ends normally (a crash leaves it: the run
// script puts it inside a folder of its own, which it removes).
struct Scratch {
  std::string dir =
      std::string(std::getenv("KIV_FUZZ_SCRATCH") ? std::getenv("KIV_FUZZ_SCRATCH") : "/dev/shm") +
      "/kiv-pipeline-fuzz-" + std::to_string(::getpid());
  Scratch() { std::filesystem::create_directories(dir); }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

const std::string& scratch() {
  static const Scratch folder;
  return folder.dir;
}

kiv::PipelineOptions read_options(Bytes& b, const std::string& input, std::string& out_ext) {
  using namespace kiv;
  PipelineOptions o;
  const uint8_t formats = b.u8();
  out_ext = kOutputExt[(formats >> 4) % 7];
  const uint8_t save_format = b.u8() % 8;  // 7: no format, the extension decides
  if (save_format < 7) o.save.format = static_cast<OutputFormat>(save_format);

  const uint8_t resize = b.u8();
  o.resize.mode.kind = static_cast<ResizeKind>(resize % 8);
  o.resize.filter = static_cast<ResizeFilter>((resize >> 3) % 6);
  o.resize.no_upscale = (resize & 0x80) != 0;
  o.resize.mode.px = 1 + b.u16() % kMaxSide;
  o.resize.mode.width = 1 + b.u16() % kMaxSide;
  o.resize.mode.height = 1 + b.u16() % kMaxSide;
  o.resize.mode.factor = static_cast<float>(static_cast<int8_t>(b.u8())) / 32.0f;

  const uint8_t turn = b.u8();
  o.rotate = static_cast<Rotation>(turn % 6);
  o.auto_orient = (turn & 0x80) != 0;

  const uint8_t effects = b.u8();
  const int8_t brightness = static_cast<int8_t>(b.u8());
  const int8_t contrast = static_cast<int8_t>(b.u8());
  if (effects & 1) o.effects.color.brightness = brightness;
  if (effects & 2) o.effects.color.contrast = contrast;
  if (effects & 4) o.effects.color.saturation = brightness / 2 - contrast / 2;
  if (effects & 8) o.effects.color.sharpen = b.u8() % 11;
  const uint8_t radius = b.u8();
  if (effects & 16) o.effects.round_radius = radius;
  const uint8_t mark = b.u8();
  if (effects & 32) {
    TextWatermark t;
    static const char* const texts[] = {"Corvela", "\xec\x82\xac\xec\xa7\x84", "", "W\nW", "x"};
    t.text = texts[mark % 5];
    t.font_size_pct = static_cast<float>(1 + mark % 40);
    t.position = static_cast<WatermarkPosition>((mark >> 3) % 9);
    t.opacity = static_cast<float>(mark % 11) / 10.0f;
    t.padding = mark % 17;
    t.shadow = (mark & 0x40) != 0;
    t.tile = (mark & 0x80) != 0;
    o.effects.text_watermark = t;
  }
  if (effects & 64) {
    // The input file itself is the watermark.
    ImageWatermark w;
    w.path = input;
    w.scale_pct = static_cast<float>(radius % 101);
    w.position = static_cast<WatermarkPosition>(mark % 9);
    w.opacity = 0.5f;
    w.padding = radius % 9;
    o.effects.image_watermark = w;
  }
  const uint8_t quality = b.u8();
  const uint8_t level = b.u8();
  const uint8_t target = b.u8();
  if (effects & 128) o.save.quality = quality;
  if (level & 0x80) o.save.png_compression = level & 0x7f;
  if (target & 0x80) o.save.target_size_kb = target & 0x7f;  // 0 included: its own error
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kOptionBytes) return 0;
  Bytes b(data);
  const std::string& dir = scratch();
  const std::string input = dir + "/in." + kInputExt[data[0] % 6];
  std::string out_ext;
  const kiv::PipelineOptions options = read_options(b, input, out_ext);
  const std::string output = dir + "/out." + out_ext;

  if (FILE* f = std::fopen(input.c_str(), "wb")) {
    std::fwrite(data + kOptionBytes, 1, size - kOptionBytes, f);
    std::fclose(f);
  } else {
    return 0;
  }
  if (auto declared = kiv::read_image_size(input)) {
    const auto [w, h] = *declared;
    if (uint64_t{w} * h > kMaxPixels) return 0;
    // Either side may come first once the EXIF orientation or the rotation is applied.
    for (const auto& [cols, rows] : {std::pair{w, h}, std::pair{h, w}}) {
      auto target = kiv::target_dimensions(cols, rows, options.resize);
      if (target && uint64_t{target->first} * target->second > kMaxPixels) return 0;
    }
  }
  const kiv::Status done = kiv::process_one(input, output, options, kMemoryBudget);
  std::error_code ec;
  if (!done.ok()) {
    // Every failure has a text, and a failed run leaves no output behind.
    if (kiv::pipeline_error_message(done.error()).empty()) __builtin_trap();
    if (std::filesystem::exists(output, ec)) __builtin_trap();
  }
  std::filesystem::remove(input, ec);
  std::filesystem::remove(output, ec);
  return 0;
}
