// Times each stage of the one-image pipeline on one thread, per file and in total, so that the
// batch figures can be read stage by stage.
//
//   kiv_pipeline_stages FOLDER [--recursive] [--effects] [--edge N] [--keep OUTDIR]
//
// Every supported image in FOLDER is converted with longest edge 1920 (or N), Lanczos-3 and
// JPEG quality 85. The stages are run one by one with the library's own stage functions
// (decode, orientation and rotation, resize, effects, encode into memory, atomic write), then
// the same file is run once more through process_one to show that the sum matches the real
// entry point. Outputs go to a temporary folder that is removed at the end, unless --keep.
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "kiv/batch.hpp"
#include "kiv/decode.hpp"
#include "kiv/effects.hpp"
#include "kiv/encode.hpp"
#include "kiv/file_output.hpp"
#include "kiv/paths.hpp"
#include "kiv/pipeline.hpp"
#include "kiv/resize.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Stage indexes both Row::stage_ms and kStageNames, and kStageCount sizes the two arrays and
// bounds every print loop, so a new stage goes before kStageCount, with its name at the same
// position.
enum Stage { kDecode, kOrient, kResize, kEffects, kEncode, kWrite, kStageCount };
constexpr const char* kStageNames[kStageCount] = {"decode",  "orient", "resize",
                                                  "effects", "encode", "write"};

// The steady clock is used so that wall-clock changes cannot skew a stage's time.
double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Holds one file's timings; main also uses one Row as a running sum, where ok and error stay
// unused.
struct Row {
  double stage_ms[kStageCount] = {};
  double process_one_ms = 0;
  double megapixels = 0;
  bool ok = false;
  std::string error;
};

// Runs the same steps as the real pipeline, each under its own timer. The first failing step ends
// the run with ok false and the library's message in error.
Row run_stages(const std::string& input, const std::string& output,
               const kiv::PipelineOptions& options) {
  Row row;
  // Returns the row as it stands: stages finished before the failure keep their times, the failing
  // stage and the later ones stay at zero. Decode is the exception, since its time is recorded
  // before its check.
  auto fail = [&](const kiv::PipelineError& e) {
    row.error = kiv::pipeline_error_message(e);
    return row;
  };
  auto t = Clock::now();
  auto decoded = kiv::decode_image(input);
  row.stage_ms[kDecode] = ms_since(t);
  if (!decoded) return fail(decoded.error());
  kiv::Image image = std::move(*decoded);
  // The megapixels of the decoded source, before orientation and resize. For example, 6000 x 4000
  // gives 24.0, and the MP/s columns in main divide this figure.
  row.megapixels = double(image.width) * double(image.height) / 1e6;

  t = Clock::now();
  // EXIF orientation and the explicit rotation share one timer. The EXIF tag is read only with
  // auto_orient, and a file without one is left as decoded; rotate_image runs in every case.
  if (options.auto_orient) {
    if (auto orientation = kiv::read_exif_orientation(input)) {
      auto oriented = kiv::apply_orientation(std::move(image), *orientation);
      if (!oriented) return fail(oriented.error());
      image = std::move(*oriented);
    }
  }
  auto rotated = kiv::rotate_image(std::move(image), options.rotate);
  if (!rotated) return fail(rotated.error());
  image = std::move(*rotated);
  row.stage_ms[kOrient] = ms_since(t);

  t = Clock::now();
  auto resized = kiv::resize_image(image, options.resize);
  if (!resized) return fail(resized.error());
  image = std::move(*resized);
  row.stage_ms[kResize] = ms_since(t);

  t = Clock::now();
  // The effects timer runs even when no effect is set, so without --effects its column measures
  // only the has_effects check.
  if (kiv::has_effects(options.effects)) {
    auto drawn = kiv::apply_effects(std::move(image), options.effects);
    if (!drawn) return fail(drawn.error());
    image = std::move(*drawn);
  }
  row.stage_ms[kEffects] = ms_since(t);

  t = Clock::now();
  // Resolving the format is counted as encode time.
  auto format = kiv::resolve_output_format(options.save, output);
  if (!format) return fail(format.error());
  auto bytes = kiv::encode_image(image, *format, options.save);
  if (!bytes) return fail(bytes.error());
  row.stage_ms[kEncode] = ms_since(t);

  t = Clock::now();
  // Creating the folder is counted as write time; the temporary folder already exists by this
  // point.
  if (auto folder = kiv::create_output_folder(output); !folder) return fail(folder.error());
  if (auto written = kiv::write_file_atomically(output, *bytes); !written) {
    return fail(written.error());
  }
  row.stage_ms[kWrite] = ms_since(t);
  row.ok = true;
  return row;
}

int usage() {
  std::fprintf(stderr,
               "usage: kiv_pipeline_stages FOLDER [--recursive] [--effects] [--edge N] "
               "[--keep OUTDIR]\n");
  // Exit status 2 marks a usage error, apart from 1 for a run that failed.
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string folder = argv[1];
  bool recursive = false;
  bool effects = false;
  uint32_t edge = 1920;
  std::string keep;
  // --edge and --keep consume the following argument. Either one given last, without a value,
  // falls through to usage.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--recursive") == 0) {
      recursive = true;
    } else if (std::strcmp(argv[i], "--effects") == 0) {
      effects = true;
    } else if (std::strcmp(argv[i], "--edge") == 0 && i + 1 < argc) {
      edge = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      keep = argv[++i];
    } else {
      return usage();
    }
  }

  kiv::PipelineOptions options;
  options.resize.mode.kind = kiv::ResizeKind::longest_edge;
  options.resize.mode.px = edge;
  options.resize.filter = kiv::ResizeFilter::lanczos3;
  options.save.format = kiv::OutputFormat::jpeg;
  options.save.quality = 85;
  if (effects) {
    options.effects.color.brightness = 10;
    options.effects.color.contrast = 10;
    options.effects.round_radius = 32;
  }

  // With --keep, outputs go to that folder and are left there. Otherwise mkdtemp replaces the
  // trailing XXXXXX of tmpl in its own buffer and creates a fresh folder.
  std::string out_dir = keep;
  if (out_dir.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "kiv-stages-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    out_dir = tmpl;
  }

  const auto files = kiv::scan_image_files(folder, recursive);
  if (files.empty()) {
    std::fprintf(stderr, "no supported images in %s\n", folder.c_str());
    return 1;
  }
  std::printf("%zu files, longest edge %u, lanczos3, jpeg q85%s, one thread\n", files.size(), edge,
              effects ? ", effects on" : "");
  std::printf("%-40s %11s %6s", "file", "size", "MP");
  for (const char* name : kStageNames) std::printf(" %8s", name);
  std::printf(" %9s %8s %11s\n", "total ms", "MP/s", "process_one");

  Row sum;
  size_t done = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string& input = files[i];
    // Output names come from the file's index, so inputs with the same name in different
    // sub-folders do not clash. The stage run writes i-stages.jpg and process_one writes i.jpg, so
    // the second run does not meet the first run's file.
    const std::string output = kiv::paths::join(out_dir, std::to_string(i) + "-stages.jpg");
    Row row = run_stages(input, output, options);
    const std::string name = kiv::paths::file_name(input).value_or(input);
    // A file that fails the stage run is reported and left out of the totals, and process_one is
    // not run for it.
    if (!row.ok) {
      std::printf("%-40s failed: %s\n", name.c_str(), row.error.c_str());
      continue;
    }
    auto t = Clock::now();
    auto status =
        kiv::process_one(input, kiv::paths::join(out_dir, std::to_string(i) + ".jpg"), options);
    row.process_one_ms = ms_since(t);
    if (!status) {
      std::printf("%-40s process_one failed: %s\n", name.c_str(),
                  kiv::pipeline_error_message(status.error()).c_str());
      continue;
    }
    double total = 0;
    for (double ms : row.stage_ms) total += ms;
    // The size column comes from the header and shows 0x0 when it cannot be read; the MP column
    // uses the decoded image.
    auto size = kiv::read_image_size(input);
    char dims[32];
    std::snprintf(dims, sizeof dims, "%ux%u", size ? size->first : 0u, size ? size->second : 0u);
    std::printf("%-40.40s %11s %6.1f", name.c_str(), dims, row.megapixels);
    for (int s = 0; s < kStageCount; ++s) {
      std::printf(" %8.1f", row.stage_ms[s]);
      sum.stage_ms[s] += row.stage_ms[s];
    }
    // MP/s is source megapixels over the summed stage seconds. For example, 24 MP in 400 ms gives
    // 60.0.
    std::printf(" %9.1f %8.1f %11.1f\n", total, row.megapixels / (total / 1000.0),
                row.process_one_ms);
    sum.megapixels += row.megapixels;
    sum.process_one_ms += row.process_one_ms;
    ++done;
  }

  double total = 0;
  for (double ms : sum.stage_ms) total += ms;
  // In the TOTAL row the size column holds the number of files that completed both runs.
  std::printf("%-40s %11zu %6.1f", "TOTAL", done, sum.megapixels);
  for (double ms : sum.stage_ms) std::printf(" %8.1f", ms);
  std::printf(" %9.1f %8.1f %11.1f\n", total, total > 0 ? sum.megapixels / (total / 1000.0) : 0.0,
              sum.process_one_ms);
  std::printf("%-40s %11s %6s", "share of total", "", "");
  // Each stage's share is a percentage of the summed stage time, not of the process_one time.
  for (double ms : sum.stage_ms) std::printf(" %7.1f%%", total > 0 ? 100.0 * ms / total : 0.0);
  std::printf("\n");
  std::printf("process_one: %.1f MP/s\n",
              sum.process_one_ms > 0 ? sum.megapixels / (sum.process_one_ms / 1000.0) : 0.0);

  if (keep.empty()) {
    std::error_code ec;
    // The error code keeps a failed removal from throwing.
    std::filesystem::remove_all(out_dir, ec);
  }
  // Exits with 1 if any file failed either run.
  return done == files.size() ? 0 : 1;
}
