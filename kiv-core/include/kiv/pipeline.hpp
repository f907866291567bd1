// The one-image pipeline, the memory one image may use and its estimate, and the PNG thumbnails
// as data URLs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kiv/decode.hpp"
#include "kiv/error.hpp"
#include "kiv/file_input.hpp"
#include "kiv/image.hpp"
#include "kiv/options.hpp"

namespace kiv {

// The memory one image may take at its peak, from the decoded pixels through every stage to the
// encoder's working memory and its output bytes. process_one estimates each stage's peak before
// the stage allocates and fails the run with an Other error instead of going beyond it. One
// image may take as much as the items of a batch together: half of the memory the program may
// use, and never less than kMinItemMemoryBudgetBytes.
inline constexpr uint64_t kMinItemMemoryBudgetBytes = 2ull << 30;
inline constexpr uint64_t kUsableMemoryPercent = 50;

// Where the memory the program may use is read from: the physical memory, and the cgroup (v2)
// hierarchy, where the memory.max of the process's own cgroup and of each of its ancestors
// may set a lower limit.
struct MemorySources {
  uint64_t physical_bytes = 0;
  std::string cgroup_root = "/sys/fs/cgroup";     // where the hierarchy is mounted
  std::string self_cgroup = "/proc/self/cgroup";  // its "0::/path" line names the own cgroup
};
// This machine's: its physical memory and the system's paths.
MemorySources machine_memory_sources();
// The lower of the physical memory and every limit memory.max sets on the way from the own
// cgroup up to the root ("max", a missing or an unreadable file set none).
uint64_t usable_memory_bytes(const MemorySources& sources);
// kUsableMemoryPercent of the usable memory, never below kMinItemMemoryBudgetBytes.
uint64_t item_memory_budget(const MemorySources& sources);
// The same for this machine, read anew on each call.
uint64_t item_memory_budget();

// The largest estimated peak of a run and the stage where it occurs ("resizing",
// "encoding as WebP", ...), with the size of the image that stage works on; when a stage is
// above the budget, the first such stage.
struct RunFootprint {
  uint64_t bytes = 0;
  const char* stage = "decoding";
  uint32_t width = 0;
  uint32_t height = 0;
};

// The footprint of process_one on an image decoded (and oriented) as width x height in layout:
// each stage counts the images alive while it runs, its conversions and its working memory
// (the encoder's as estimated from the output size and format), decoding the codec library's
// own codec_bytes beside the image (read_image_header). Options that would fail their own stage
// end the estimate there.
RunFootprint estimate_run_footprint(uint32_t width, uint32_t height, PixelLayout layout,
                                    const PipelineOptions& options, const std::string& output,
                                    uint64_t budget, uint64_t codec_bytes = 0);
// The same with the output format as resolve_output_format gave it beforehand, for a caller that
// resolves it once for its whole run; a format that could not be resolved fails the run at its
// encoding, which the estimate leaves out.
RunFootprint estimate_run_footprint(uint32_t width, uint32_t height, PixelLayout layout,
                                    const PipelineOptions& options,
                                    const PResult<OutputFormat>& format, uint64_t budget,
                                    uint64_t codec_bytes = 0);
// The same before decoding, from the file's header (its codec's own buffers included) and an
// RGBA8 decode; nothing when the header cannot be read.
std::optional<RunFootprint> estimate_file_footprint(const std::string& input,
                                                    const std::string& output,
                                                    const PipelineOptions& options,
                                                    uint64_t budget);
// The same from the width and height a header gave (as stored, before any turn to upright),
// read beforehand, and the output format as resolve_output_format gave it. The batch runner
// admits items by it.
RunFootprint estimate_header_footprint(const ImageHeader& header, const PipelineOptions& options,
                                       const PResult<OutputFormat>& format, uint64_t budget);
// The Other error of a run whose footprint is above the budget.
PipelineError memory_budget_error(const RunFootprint& footprint, uint64_t budget);

// The stages between decoding and saving: rotate, resize, then effects (only when has_effects),
// the first failing stage ending the run. Each image is released once the next one exists.
PResult<Image> transform_image(Image image, const PipelineOptions& options);
// The same on a decoded image others may hold too: it is only read (a rotation works on a copy,
// failing with allocation_error when that cannot be had), and this call lets go of it as soon as
// it no longer needs it.
PResult<Image> transform_image(std::shared_ptr<const Image> image, const PipelineOptions& options);

// One input file becomes one output file: decode and orient, rotate, resize, effects (only when
// has_effects), then save or encode towards the target size. The first failing stage ends the
// run; nothing is written unless the writing stage itself fails. The input is read completely
// before the output is created, so output may name the input file itself. A run whose
// footprint is above item_memory_budget() fails before the stage that would take the memory.
Status process_one(const std::string& input, const std::string& output,
                   const PipelineOptions& options);
// The same under the given budget instead of the machine's.
Status process_one(const std::string& input, const std::string& output,
                   const PipelineOptions& options, uint64_t memory_budget);
// process_one up to its write: the output's folders created and the output file's bytes, for a
// caller that publishes them itself (the batch, whose collision policy decides how), under the
// given budget.
PResult<std::vector<uint8_t>> render_one(const std::string& input, const std::string& output,
                                         const PipelineOptions& options, uint64_t memory_budget);
// The same for an input named in a folder held open, with the output's folders made by
// `make_folder` (given the output path) and the output format as resolve_output_format
// (options.save, output) gave it: for a batch item, which reads its input through the folder it
// opened for it, writes below a folder it holds open and has resolved the format for its own use
// too. A format that could not be resolved fails the run once its folders are made, as in
// process_one.
PResult<std::vector<uint8_t>> render_one(
    const InputFile& input, const std::string& output, const PResult<OutputFormat>& format,
    const PipelineOptions& options, uint64_t memory_budget,
    const std::function<Status(const std::string&)>& make_folder);

// "data:image/png;base64,..." of the image reduced with the bilinear filter to max_edge on its
// longest side (never enlarged), as a fast PNG in the image's own layout; float samples become
// 8-bit, as a PNG save makes them.
PResult<std::string> thumbnail_data_url(const Image& image, uint32_t max_edge);
// The same for a file, decoded by its extension without applying its EXIF orientation.
PResult<std::string> file_thumbnail_data_url(const std::string& path, uint32_t max_edge);

// Standard base64 (A-Z a-z 0-9 + /) with "=" padding and no line breaks.
std::string base64_encode(const uint8_t* data, size_t size);

}  // namespace kiv
